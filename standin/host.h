// A stand-in for the Windows audio engine, which reaches the object only through the DLL's exports and COM:
//
//   standin::Host host;
//   standin::Endpoint endpoint(host, Headphones);
//   endpoint.Set("output-mode", 8);
//   standin::Stream stream(endpoint);
//   stream.Lock({.inputChannels = 6});
//   std::vector<float> output = stream.Process(input);
//   bool applied = host.Log().Contains("output-mode:processing_mode");
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/apo_interfaces.h"
#include "standin/devices.h"
#include "standin/log_listener.h"
#include "standin/services.h"

namespace standin {

inline constexpr CLSID kApoClass = {
    0xE77F483A, 0xE3A7, 0x4647, {0xB3, 0xAB, 0x51, 0xFD, 0x99, 0x0F, 0x55, 0xBA}};

// VelmarAPO.dll beside the running program.
std::filesystem::path LibraryPath();

// The engine's process: COM, the loaded DLL, its log, and a device enumerator in place of Windows' own.
// One at a time; it must outlive its endpoints, and they their streams.
class Host {
 public:
  explicit Host(LogLevel logDetail = LogLevel::kVerbose);
  ~Host();

  HMODULE Library() const { return m_library.get(); }
  LogListener& Log() { return m_log; }
  const WorkQueue& Queue() const { return *m_queue; }
  // Only while there is no stream. Wine keeps a record of every item that a queue ran until the queue ends.
  void RenewQueue() { m_queue.emplace(); }
  DeviceEnumerator& Enumerator() const { return *m_enumerator.Get(); }

  ComPtr<IClassFactory> Factory() const;
  ComPtr<IAudioProcessingObject> CreateObject() const;
  bool CanUnload() const;

  // Tells every object of a change, by both roads and whatever its endpoint: it has to pick out its own.
  void AnnounceChange(Device& device, const PROPERTYKEY& key);
  void Subscribe(IAudioProcessingObjectNotifications* object);
  void Unsubscribe(IAudioProcessingObjectNotifications* object);

 private:
  struct Apartment {
    Apartment();
    ~Apartment();
  };
  struct Unloader {
    void operator()(HMODULE library) const;
  };

  Apartment m_apartment;
  std::unique_ptr<HINSTANCE__, Unloader> m_library;
  LogListener m_log;
  std::optional<WorkQueue> m_queue{std::in_place};
  ComPtr<DeviceEnumerator> m_enumerator = MakeComObject<DeviceEnumerator>();
  DWORD m_enumeratorRegistration = 0;
  std::mutex m_subscribersMutex;
  std::vector<IAudioProcessingObjectNotifications*> m_subscribers;
};

}  // namespace standin
