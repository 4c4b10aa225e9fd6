// The DLL as a COM server. Ids are spelled out here, so that a slip in the product's headers shows.
#include <set>

#include "standin/failure.h"
#include "standin/imports.h"
#include "tests/host/dll/dll_test.h"

namespace test {
namespace {

using Server = DllTest;

GUID Guid(const wchar_t* text) {
  GUID guid{};
  EXPECT_EQ(IIDFromString(text, &guid), S_OK);
  return guid;
}

// A text or a number under HKEY_CLASSES_ROOT, as text.
std::wstring RegistryValue(const std::wstring& key, const wchar_t* name) {
  union {
    wchar_t text[1024];
    DWORD number;
  } value;
  DWORD type, size = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_ANY, &type, &value, &size)) return L"missing";
  return type == REG_DWORD ? L"#" + std::to_wstring(value.number) : value.text;
}

bool KeyExists(const std::wstring& path) {
  HKEY key;
  return RegOpenKeyW(HKEY_CLASSES_ROOT, path.c_str(), &key) == ERROR_SUCCESS &&
         RegCloseKey(key) == ERROR_SUCCESS;
}

std::set<std::wstring> TypeNames(ITypeLib& types) {
  std::set<std::wstring> names;
  for (UINT i = 0; i < types.GetTypeInfoCount(); ++i) {
    BSTR name = nullptr;
    if (SUCCEEDED(types.GetDocumentation(i, &name, nullptr, nullptr, nullptr))) names.insert(name);
    SysFreeString(name);
  }
  return names;
}

// The only test that touches the registry, which all tests share.
TEST_F(Server, Regsvr32RegistersEverythingAndRemovesItAgain) {
  const std::wstring path = standin::LibraryPath().wstring();
  const std::wstring classKey = L"CLSID\\{E77F483A-E3A7-4647-B3AB-51FD990F55BA}";
  const std::wstring apoKey = L"AudioEngine\\AudioProcessingObjects\\{E77F483A-E3A7-4647-B3AB-51FD990F55BA}";
  const std::wstring libraryId = L"{5326059A-44CC-4E2E-9469-C5A9C19E207B}";
  for (int time = 0; time < 2; ++time) ASSERT_EQ(RunCommand(L"regsvr32 /s \"" + path + L"\"").exitCode, 0);

  EXPECT_EQ(RegistryValue(classKey, L""), L"REDOVE Class");
  EXPECT_EQ(RegistryValue(classKey + L"\\InprocServer32", L""), path);
  EXPECT_EQ(RegistryValue(classKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");
  const std::pair<const wchar_t*, const wchar_t*> record[] = {
      {L"FriendlyName", L"CVelmarAPO"},
      {L"MajorVersion", L"#1"},
      {L"MinorVersion", L"#0"},
      {L"Flags", L"#12"},
      {L"MinInputConnections", L"#1"},
      {L"MaxInputConnections", L"#1"},
      {L"MinOutputConnections", L"#1"},
      {L"MaxOutputConnections", L"#1"},
      {L"MaxInstances", L"#4294967295"},
      {L"NumAPOInterfaces", L"#1"},
      {L"APOInterface0", L"{FD7F2B29-24D0-4B5C-B177-592C39F9CA10}"}};
  for (const auto& [name, value] : record) EXPECT_EQ(RegistryValue(apoKey, name), value) << name;
  EXPECT_NE(RegistryValue(apoKey, L"Copyright"), L"missing");

  ComPtr<ITypeLib> types;
  ASSERT_EQ(LoadRegTypeLib(Guid(libraryId.c_str()), 1, 0, 0, types.Put()), S_OK);
  const std::set<std::wstring> names = TypeNames(*types.Get());
  for (const wchar_t* name :
       {L"VelmarAPO", L"IAudioProcessingObject", L"IAudioMediaType", L"IAudioProcessingObjectRT",
        L"IAudioProcessingObjectConfiguration", L"IMMNotificationClient", L"IAudioSystemEffects",
        L"IVelmarApoType", L"APO_TYPE"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }

  ComPtr<IAudioProcessingObject> object;
  ASSERT_EQ(CoCreateInstance(standin::kApoClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(object.Put())),
            S_OK);
  APO_REG_PROPERTIES* properties = nullptr;
  ASSERT_EQ(object->GetRegistrationProperties(&properties), S_OK);
  EXPECT_STREQ(TaskMemory<APO_REG_PROPERTIES>(properties)->szFriendlyName, L"CVelmarAPO");

  ASSERT_EQ(RunCommand(L"regsvr32 /s /u \"" + path + L"\"").exitCode, 0);
  for (const std::wstring& key : {classKey, apoKey, L"TypeLib\\" + libraryId})
    EXPECT_FALSE(KeyExists(key)) << key;

  // A missing APO record is reported, but keeps nothing else from being removed.
  ASSERT_EQ(standin::Export<HRESULT()>(host.Library(), "DllRegisterServer")(), S_OK);
  ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, apoKey.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(standin::Export<HRESULT()>(host.Library(), "DllUnregisterServer")(),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(KeyExists(classKey));
}

TEST_F(Server, NeedsOnlyWindowsAndExportsFourEntries) {
  const std::set<std::string> windows = {"advapi32.dll", "avrt.dll",     "kernel32.dll", "msvcrt.dll",
                                         "ole32.dll",    "oleaut32.dll", "user32.dll"};
  for (std::string name : standin::ImportedLibraries(host.Library())) {
    EXPECT_TRUE(windows.contains(CharLowerA(name.data()))) << name;
  }
  for (const char* name :
       {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}) {
    EXPECT_TRUE(GetProcAddress(host.Library(), name)) << name;
  }
  EXPECT_FALSE(GetProcAddress(host.Library(), MAKEINTRESOURCEA(5)));
}

std::string SectionOf(HMODULE library, const void* address) {
  auto* base = reinterpret_cast<BYTE*>(library);
  auto* headers =
      reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto offset = static_cast<size_t>(static_cast<const BYTE*>(address) - base);
  for (const auto& section : std::span(IMAGE_FIRST_SECTION(headers), headers->FileHeader.NumberOfSections)) {
    const auto* name = reinterpret_cast<const char*>(section.Name);
    if (offset - section.VirtualAddress < section.Misc.VirtualSize)
      return {name, strnlen(name, sizeof section.Name)};
  }
  return "none";
}

TEST_F(Server, KeepsTheRealTimeEntryInItsOwnSections) {
  const auto realTime = host.CreateObject().As<IAudioProcessingObjectRT>();
  void** table = *reinterpret_cast<void***>(realTime.Get());
  EXPECT_EQ(SectionOf(host.Library(), table), "RT_CONST");
  for (int slot = 3; slot < 6; ++slot) EXPECT_EQ(SectionOf(host.Library(), table[slot]), "RT_CODE");
}

TEST_F(Server, AnswersForItsInterfacesWithOneIdentity) {
  const auto object = host.CreateObject();
  const void* identity = object.As<IAudioSystemEffects3>().Get();
  for (const wchar_t* id :
       {L"{5FA00F27-ADD6-499A-8A9D-6B98521FA75B}", L"{BAFE99D2-7436-44CE-9E0E-4D89AFBFFF56}",
        L"{C58B31CD-FC6A-4255-BC1F-AD29BB0A4A17}", L"{7991EEC9-7E89-4D85-8390-6C703CEC60C0}",
        L"{56B0C76F-02FD-4B21-A52E-9F8219FC86E4}", L"{9E1D6A6D-DDBC-4E95-A4C7-AD64BA37846C}",
        L"{FD7F2B29-24D0-4B5C-B177-592C39F9CA10}", L"{0E5ED805-ABA6-49C3-8F9A-2B8C889C4FA8}",
        L"{39C334E8-2AF4-4279-9238-19391FDCF35A}", L"{D26571C4-313E-446D-BFCA-8D2A094927AE}"}) {
    ComPtr<IUnknown> face;
    ASSERT_EQ(object->QueryInterface(Guid(id), reinterpret_cast<void**>(face.Put())), S_OK) << id;
    EXPECT_EQ(face.As<IUnknown>().Get(), identity) << id;
  }
  EXPECT_FALSE(object.As<IPropertyStore>());

  void* other = &other;
  const auto getClassObject =
      standin::Export<decltype(DllGetClassObject)>(host.Library(), "DllGetClassObject");
  EXPECT_EQ(getClassObject(CLSID_NULL, IID_IClassFactory, &other), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(host.Factory()->CreateInstance(nullptr, __uuidof(IPropertyStore), &other), E_NOINTERFACE);
}

TEST_F(Server, StaysLoadedForAnObjectASuggestedFormatOrAServerLock) {
  auto object = host.CreateObject();
  EXPECT_FALSE(host.CanUnload());
  ComPtr<IAudioMediaType> suggestion;
  ASSERT_EQ(object->IsInputFormatSupported(nullptr, standin::MediaType(standin::FloatFormat(8000, 2)).Get(),
                                           suggestion.Put()),
            S_FALSE);
  object.Reset();
  EXPECT_FALSE(host.CanUnload());
  suggestion.Reset();
  EXPECT_TRUE(host.CanUnload());
  host.Factory()->LockServer(TRUE);
  EXPECT_FALSE(host.CanUnload());
  host.Factory()->LockServer(FALSE);
}

TEST_F(Server, CanBeAggregated) {
  const auto outer = MakeComObject<standin::PropertyStore>();
  ComPtr<IAudioProcessingObject> refused;
  EXPECT_EQ(host.Factory()->CreateInstance(outer.Get(), IID_PPV_ARGS(refused.Put())), CLASS_E_NOAGGREGATION);

  ComPtr<IUnknown> inner;
  ASSERT_EQ(host.Factory()->CreateInstance(outer.Get(), IID_PPV_ARGS(inner.Put())), S_OK);
  const auto object = inner.As<IAudioProcessingObject>();
  ASSERT_TRUE(object);
  EXPECT_EQ(object.As<IPropertyStore>().Get(), outer.Get());
  EXPECT_EQ(object.As<IUnknown>().Get(), outer.Get());
  // Its interfaces count on the outer object.
  EXPECT_EQ(outer->AddRef(), 3u);
  outer->Release();
}

}  // namespace
}  // namespace test
