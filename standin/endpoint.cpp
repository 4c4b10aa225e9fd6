/*
 * Keeps an endpoint's settings in property stores. A change is stored first and announced through
 * the host afterwards, so that a client that reads the store on the announcement finds the new
 * state.
 */
#include "standin/endpoint.h"

#include "standin/failure.h"
#include "standin/settings.h"

namespace standin {
namespace {

std::wstring NewGuidText() {
  GUID guid;
  Check(CoCreateGuid(&guid), "making a GUID");
  // A GUID in braces takes 38 characters, and the terminating null makes 39.
  wchar_t text[39];
  StringFromGUID2(guid, text, std::size(text));
  return CharLowerW(text);
}

}  // namespace

// m_guidText is declared before m_device, so it is ready when the device's id is built from it.
Endpoint::Endpoint(Host& host, EndpointFormFactor formFactor)
    : m_host(host),
      m_guidText(NewGuidText()),
      m_device(MakeComObject<Device>(L"{0.0.0.00000000}." + m_guidText)) {
  Store().SetText(PKEY_AudioEndpoint_GUID, m_guidText);
  Store().SetInteger(PKEY_AudioEndpoint_FormFactor, formFactor);
  m_host.Enumerator().Add(m_device.Get());
}

Endpoint::~Endpoint() { m_host.Enumerator().Remove(m_device.Get()); }

void Endpoint::Set(std::string_view name, int32_t value) {
  const PROPERTYKEY key = KeyOf(name);
  Store().SetInteger(key, value);
  // The older init forms look for Windows' own switch in the effects store.
  if (key.fmtid == PKEY_AudioEndpoint_Disable_SysFx.fmtid) EffectsStore().SetInteger(key, value);
  m_host.AnnounceChange(GetDevice(), key);
}

void Endpoint::SetRecord(std::string_view name, const std::vector<int32_t>& words) {
  Store().SetBlob(KeyOf(name), std::as_bytes(std::span(words)));
  m_host.AnnounceChange(GetDevice(), KeyOf(name));
}

void Endpoint::Remove(std::string_view name) {
  Store().Remove(KeyOf(name));
  // Unlike Set, this does not look at the key's fmtid: both stores are told to drop it.
  EffectsStore().Remove(KeyOf(name));
  m_host.AnnounceChange(GetDevice(), KeyOf(name));
}

}  // namespace standin
