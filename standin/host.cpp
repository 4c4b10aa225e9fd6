/*
 * Starts COM, loads the DLL and registers the enumerator that its code will meet, then makes
 * objects through the DLL's exported class factory. A change goes first to the enumerator's
 * clients and then to the subscribers. The order of the members in the class carries the
 * lifetimes: COM starts before the library is loaded, and ends after the library and the log are
 * done with.
 */
#include "standin/host.h"

#include "platform/module_path.h"
#include "standin/failure.h"
#include "standin/wav/wav_format.h"

namespace standin {
namespace {

HMODULE Load(const std::filesystem::path& path) {
  const HMODULE library = LoadLibraryW(path.c_str());
  if (!library) throw FileError(path, "cannot load the library");
  return library;
}

bool IsUnused(HMODULE library) { return Export<HRESULT()>(library, "DllCanUnloadNow")() == S_OK; }

}  // namespace

std::filesystem::path LibraryPath() {
  return std::filesystem::path(ModulePath(nullptr)).replace_filename(L"VelmarAPO.dll");
}

// S_FALSE, for a thread on which COM already runs in this mode, passes Check and needs its
// CoUninitialize too. After a failure the constructor throws, so the destructor does not run and
// the calls stay balanced.
Host::Apartment::Apartment() { Check(CoInitializeEx(nullptr, COINIT_MULTITHREADED), "starting COM"); }
Host::Apartment::~Apartment() { CoUninitialize(); }

void Host::Unloader::operator()(HMODULE library) const {
  // A library that still reports objects in use stays loaded, as freeing it would take the code
  // from under them.
  if (IsUnused(library)) FreeLibrary(library);
}

Host::Host(LogLevel logDetail) : m_library(Load(LibraryPath())), m_log(Library(), logDetail) {
  Check(CoRegisterClassObject(__uuidof(MMDeviceEnumerator), static_cast<IClassFactory*>(m_enumerator.Get()),
                              CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_enumeratorRegistration),
        "registering the device enumerator");
}

// Runs before any member is destroyed, so COM and the enumerator still exist when the registration
// ends.
Host::~Host() { CoRevokeClassObject(m_enumeratorRegistration); }

ComPtr<IClassFactory> Host::Factory() const {
  ComPtr<IClassFactory> factory;
  Check(Export<decltype(DllGetClassObject)>(Library(), "DllGetClassObject")(kApoClass,
                                                                            IID_PPV_ARGS(factory.Put())),
        "DllGetClassObject");
  return factory;
}

ComPtr<IAudioProcessingObject> Host::CreateObject() const {
  ComPtr<IAudioProcessingObject> object;
  Check(Factory()->CreateInstance(nullptr, IID_PPV_ARGS(object.Put())), "creating the object");
  return object;
}

bool Host::CanUnload() const { return IsUnused(Library()); }

void Host::AnnounceChange(Device& device, const PROPERTYKEY& key) {
  m_enumerator->AnnounceChange(device, key);
  APO_NOTIFICATION notification{};
  notification.type = APO_NOTIFICATION_TYPE_ENDPOINT_PROPERTY_CHANGE;
  notification.audioEndpointPropertyChange = {&device, &device.Store(), key};
  // Held during the calls, so Unsubscribe returns only when no call from here is under way. A
  // handler must not subscribe or unsubscribe on this thread: the mutex is not recursive.
  const std::lock_guard lock(m_subscribersMutex);
  for (auto* subscriber : m_subscribers) subscriber->HandleNotification(&notification);
}

void Host::Subscribe(IAudioProcessingObjectNotifications* object) {
  const std::lock_guard lock(m_subscribersMutex);
  m_subscribers.push_back(object);
}

void Host::Unsubscribe(IAudioProcessingObjectNotifications* object) {
  const std::lock_guard lock(m_subscribersMutex);
  std::erase(m_subscribers, object);
}

}  // namespace standin
