#include "apo/server/registration.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "apo/server/dll_module.h"
#include "apo/server/velmar_apo.h"
#include "platform/com.h"
#include "platform/module_path.h"
#include "utils/format.h"

namespace {

// Cut to fit, and always terminated.
template <size_t kCapacity>
void CopyText(WCHAR (&field)[kCapacity], std::wstring_view text) {
  field[text.copy(field, kCapacity - 1)] = L'\0';
}

// Completes a record with its texts and its one interface.
APO_REG_PROPERTIES InitApoRegProperties(APO_REG_PROPERTIES record, std::wstring_view name,
                                        std::wstring_view notice, const IID& iid) {
  CopyText(record.szFriendlyName, name);
  CopyText(record.szCopyrightInfo, notice);
  record.u32NumAPOInterfaces = 1;
  record.iidAPOInterfaceList[0] = iid;
  return record;
}

APO_REG_PROPERTIES InitApoRegistrationRecord() {
  APO_REG_PROPERTIES record{};
  record.clsid = CLSID_VelmarAPO;
  record.Flags =
      static_cast<APO_FLAG>(APO_FLAG_FRAMESPERSECOND_MUST_MATCH | APO_FLAG_BITSPERSAMPLE_MUST_MATCH);
  record.u32MajorVersion = 1;
  record.u32MinorVersion = 0;
  record.u32MinInputConnections = record.u32MaxInputConnections = 1;
  record.u32MinOutputConnections = record.u32MaxOutputConnections = 1;
  record.u32MaxInstances = 0xFFFFFFFF;  // no limit
  return InitApoRegProperties(record, L"CVelmarAPO", L"Copyright (c) the authors of Velmar APO",
                              __uuidof(IAudioProcessingObject));
}

// The records that the module registers.
constexpr auto InitApoRegistrationList() { return std::array{&ApoRegProperties}; }
constexpr auto ApoRegPropertiesList = InitApoRegistrationList();

std::vector<HANDLE> ApoChangeEventList;

// A key under HKEY_CLASSES_ROOT, created if it is missing. After a failure nothing more is written.
class KeyWriter {
 public:
  explicit KeyWriter(const std::wstring& path)
      : m_status(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &m_key,
                                 nullptr)) {}
  KeyWriter(const KeyWriter&) = delete;
  KeyWriter& operator=(const KeyWriter&) = delete;
  ~KeyWriter() {
    if (m_key) RegCloseKey(m_key);
  }

  // An empty name stands for the default value.
  KeyWriter& Set(const std::wstring& name, const std::wstring& text) {
    return Write(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  KeyWriter& Set(const std::wstring& name, DWORD value) {
    return Write(name, REG_DWORD, &value, sizeof value);
  }

  HRESULT Result() const { return HRESULT_FROM_WIN32(m_status); }

 private:
  KeyWriter& Write(const std::wstring& name, DWORD type, const void* data, size_t bytes) {
    if (m_status == ERROR_SUCCESS) {
      m_status = RegSetValueExW(m_key, name.c_str(), 0, type, static_cast<const BYTE*>(data),
                                static_cast<DWORD>(bytes));
    }
    return *this;
  }

  HKEY m_key = nullptr;
  LSTATUS m_status;
};

std::wstring ApoKeyPath(const CLSID& clsid) {
  return L"AudioEngine\\AudioProcessingObjects\\" + GuidToString(clsid);
}

bool IsTerminated(const WCHAR (&text)[256]) { return std::ranges::find(text, L'\0') != std::end(text); }

bool IsEvent(HANDLE event) { return event && event != INVALID_HANDLE_VALUE; }

HRESULT UpdateTypeLibrary(bool registering, std::wstring libraryPath) {
  ComPtr<ITypeLib> types;
  HRESULT result = LoadTypeLibEx(libraryPath.c_str(), REGKIND_NONE, types.Put());
  if (FAILED(result)) return result;
  if (registering) return RegisterTypeLib(types.Get(), libraryPath.data(), nullptr);
  TLIBATTR* about;
  result = types->GetLibAttr(&about);
  if (FAILED(result)) return result;
  result =
      UnRegisterTypeLib(about->guid, about->wMajorVerNum, about->wMinorVerNum, about->lcid, about->syskind);
  types->ReleaseTLibAttr(about);
  return result;
}

HRESULT UpdateComServer(bool registering, HMODULE library) {
  const std::wstring path = ModulePath(library);
  if (path.empty()) return E_FAIL;
  const HRESULT result = CVelmarAPO::UpdateRegistry(registering, path);
  return FAILED(result) ? result : UpdateTypeLibrary(registering, path);
}

// Returns the result of the last.
HRESULT UnregisterApos(std::span<const APO_REG_PROPERTIES* const> records) {
  HRESULT result = S_OK;
  for (const APO_REG_PROPERTIES* record : records) result = UnregisterApo(record->clsid);
  return result;
}

}  // namespace

const APO_REG_PROPERTIES ApoRegProperties = InitApoRegistrationRecord();

HRESULT CVelmarAPO::UpdateRegistry(bool registering, const std::wstring& libraryPath) {
  const std::wstring key = L"CLSID\\" + GuidToString(CLSID_VelmarAPO);
  const LSTATUS removed = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(removed);
  if (!registering) return S_OK;
  const HRESULT result = KeyWriter(key).Set(L"", L"REDOVE Class").Result();
  if (FAILED(result)) return result;
  return KeyWriter(key + L"\\InprocServer32").Set(L"", libraryPath).Set(L"ThreadingModel", L"Both").Result();
}

HRESULT CVelmarApoDllModule::DllRegisterServer() const try {
  for (size_t done = 0; done < ApoRegPropertiesList.size(); ++done) {
    if (const HRESULT result = RegisterApo(ApoRegPropertiesList[done]); FAILED(result)) {
      UnregisterApos(std::span(ApoRegPropertiesList).first(done));
      return result;
    }
  }
  // What is written serves every user, so it must not depend on the language of the one who installs.
  const LCID locale = GetThreadLocale();
  SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
  const HRESULT result = UpdateComServer(true, m_instance);
  SetThreadLocale(locale);
  if (FAILED(result)) UnregisterApos(ApoRegPropertiesList);
  return result;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT CVelmarApoDllModule::DllUnregisterServer() const try {
  const HRESULT result = UpdateComServer(false, m_instance);
  return FAILED(result) ? result : UnregisterApos(ApoRegPropertiesList);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT RegisterApo(const APO_REG_PROPERTIES* record) {
  if (!record) return E_POINTER;
  if (!IsTerminated(record->szFriendlyName) || !IsTerminated(record->szCopyrightInfo)) return E_INVALIDARG;
  UnregisterApo(record->clsid);

  KeyWriter key(ApoKeyPath(record->clsid));
  key.Set(L"FriendlyName", record->szFriendlyName);
  key.Set(L"Copyright", record->szCopyrightInfo);
  key.Set(L"MajorVersion", record->u32MajorVersion);
  key.Set(L"MinorVersion", record->u32MinorVersion);
  key.Set(L"Flags", record->Flags);
  key.Set(L"MinInputConnections", record->u32MinInputConnections);
  key.Set(L"MaxInputConnections", record->u32MaxInputConnections);
  key.Set(L"MinOutputConnections", record->u32MinOutputConnections);
  key.Set(L"MaxOutputConnections", record->u32MaxOutputConnections);
  key.Set(L"MaxInstances", record->u32MaxInstances);
  key.Set(L"NumAPOInterfaces", record->u32NumAPOInterfaces);
  const IID* interfaces = record->iidAPOInterfaceList;
  for (UINT32 i = 0; i < record->u32NumAPOInterfaces; ++i) {
    key.Set(FormatWString(L"APOInterface%u", i), GuidToString(interfaces[i]));
  }
  if (FAILED(key.Result())) return key.Result();

  for (HANDLE event : ApoChangeEventList) SetEvent(event);
  return S_OK;
}

HRESULT UnregisterApo(const CLSID& clsid) {
  const LSTATUS status = RegDeleteKeyW(HKEY_CLASSES_ROOT, ApoKeyPath(clsid).c_str());
  return HRESULT_FROM_WIN32(status);
}

HRESULT RegisterApoChangeEvent(HANDLE event) try {
  if (!IsEvent(event)) return E_HANDLE;
  if (std::ranges::count(ApoChangeEventList, event) != 0) return E_INVALIDARG;
  ApoChangeEventList.push_back(event);
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT UnregisterApoChangeEvent(HANDLE event) {
  if (!IsEvent(event)) return E_HANDLE;
  return std::erase(ApoChangeEventList, event) != 0 ? S_OK : E_INVALIDARG;
}
