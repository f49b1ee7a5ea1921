// LoadLibraryW and friends over the dynamic loader.
//
// The search rule:
// 1. A full path (one that starts with '/' once every '\\' is turned into '/') is tried only in its
//    own folder, with the name forms of step 3.
// 2. Any other name, also one with a relative folder part ("plugins\\x.dll"), is looked up in these
//    folders in turn, the first hit wins: the folder of the module whose code calls LoadLibraryW;
//    the program's folder; the folders added with zp::settings::AddLibraryDirectory, in the order
//    added; the absolute folders of ZP_LIBRARY_PATH; the installed library folder. The current
//    directory is never searched and relative folders are never accepted as search folders, so a
//    library planted in the working folder cannot be loaded by a bare name (the system would look
//    there; this is the safe form of that search).
// 3. In each folder the name forms are tried in this order: the name as given; for a name ending in
//    ".dll" (any case) "lib<base>.so" and then "<base>.so"; for a name without any dot, "<name>.dll",
//    "lib<name>.so", "<name>.so". So "M5_EmuMapi30.dll" finds "M5_EmuMapi30.dll",
//    "libM5_EmuMapi30.so" or "M5_EmuMapi30.so". An exact spelling wins over one that differs only in
//    case, as names are not case-sensitive on the system.
// Trailing dots and spaces are dropped first ("x." means no extension), as the system does.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include "KernelObject.h"
#include "Module.h"
#include "winbase.h"
#include "zp/RegularFile.h"
#include "zp/Resources.h"
#include "zp/Settings.h"
#include "zp/crt.h"

namespace zp::kernel {
namespace {

class ModuleObject : public KernelObject {
public:
    ModuleObject() : KernelObject(ObjectType::Module) {}
    struct link_map* map = nullptr;  // identity of the loaded object
    std::string path;                // absolute path ("" for the program until asked)
    void* dl = nullptr;              // dlopen handle taken by LoadLibraryW (one per reference)
    int references = 0;              // LoadLibraryW calls not yet freed
    bool program = false;
    HMODULE handle = nullptr;
};

struct Loader {
    std::mutex lock;
    std::map<struct link_map*, std::shared_ptr<ModuleObject>> byMap;
    std::shared_ptr<ModuleObject> program;
};

Loader& TheLoader() {
    static Loader* loader = new Loader;
    return *loader;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && Lower(text.substr(text.size() - tail.size())) == tail;
}

// The file names a library name may have on this platform, in the order they are tried.
std::vector<std::string> FileForms(const std::string& path) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = path.substr(folder.size());
    std::vector<std::string> forms{folder + name};
    std::string base;
    if (EndsWith(name, ".dll")) {
        base = name.substr(0, name.size() - 4);
    } else if (name.find('.') == std::string::npos) {
        base = name;
        forms.push_back(folder + name + ".dll");  // the system adds ".dll" to a name without one
    }
    if (!base.empty()) {
        forms.push_back(folder + "lib" + base + ".so");
        forms.push_back(folder + base + ".so");
    }
    return forms;
}

// The path of a form in a folder: an exact match first, then one that differs only in case.
std::string FindInDirectory(const std::string& dir, const std::vector<std::string>& forms) {
    for (const auto& form : forms) {
        std::string candidate = dir + "/" + form;
        if (zp::IsRegularFile(candidate)) return candidate;
    }
    std::error_code ec;
    for (const auto& form : forms) {
        std::filesystem::path relative(form);
        std::filesystem::path folder = std::filesystem::path(dir) / relative.parent_path();
        std::string wanted = Lower(relative.filename().string());
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (Lower(entry.path().filename().string()) == wanted && zp::IsRegularFile(entry.path().string()))
                return entry.path().string();
        }
    }
    return {};
}

std::string Directory(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

struct link_map* MapOfHandle(void* dl) {
    struct link_map* map = nullptr;
    if (dl && dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

struct link_map* ProgramMap() {
    static struct link_map* map = MapOfHandle(dlopen(nullptr, RTLD_NOW));
    return map;
}

std::shared_ptr<ModuleObject> ProgramObject(Loader& loader) {
    if (!loader.program) {
        loader.program = std::make_shared<ModuleObject>();
        loader.program->program = true;
        loader.program->map = ProgramMap();
        loader.program->path = ProgramDirectory();
        std::error_code ec;
        loader.program->path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        loader.program->handle = static_cast<HMODULE>(InsertHandle(loader.program));
    }
    return loader.program;
}

// The module entry of a link map, made when first seen (loader lock held).
std::shared_ptr<ModuleObject> EntryOf(Loader& loader, struct link_map* map) {
    if (!map) return nullptr;
    if (map == ProgramMap()) return ProgramObject(loader);
    auto& entry = loader.byMap[map];
    if (!entry) {
        entry = std::make_shared<ModuleObject>();
        entry->map = map;
        entry->path = map->l_name ? map->l_name : "";
        entry->handle = static_cast<HMODULE>(InsertHandle(entry));
    }
    return entry;
}

std::shared_ptr<ModuleObject> Lookup(HMODULE module) {
    if (!module) {
        Loader& loader = TheLoader();
        std::lock_guard guard(loader.lock);
        return ProgramObject(loader);
    }
    return LookupAs<ModuleObject>(module, ObjectType::Module);
}

// The folder of the module holding the address; empty when it cannot be told safely.
std::string CallerDirectory(const void* address) {
    Dl_info info;
    struct link_map* map = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return {};
    if (map == ProgramMap()) return ProgramDirectory();
    std::string path = map->l_name ? map->l_name : "";
    return (!path.empty() && path[0] == '/') ? Directory(path) : std::string();
}

std::vector<std::string> SearchDirectories(const void* caller) {
    std::vector<std::string> dirs;
    auto add = [&](const std::string& dir) {
        if (!dir.empty() && dir[0] == '/' && std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    };
    add(CallerDirectory(caller));
    add(ProgramDirectory());
    for (const auto& dir : zp::settings::GetLibraryDirectories()) add(dir);
    add(zp::settings::GetInstalledLibraryDirectory());
    return dirs;
}

HMODULE Load(LPCWSTR name, const void* caller) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string native = zp::NativePath(name);
    while (!native.empty() && (native.back() == ' ' || native.back() == '.')) native.pop_back();  // "x." means no extension
    if (native.empty() || native.back() == '/') {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string found;
    if (native[0] == '/') {
        found = FindInDirectory(Directory(native), FileForms(native.substr(native.rfind('/') + 1)));
    } else {
        auto forms = FileForms(native);
        for (const auto& dir : SearchDirectories(caller)) {
            found = FindInDirectory(dir, forms);
            if (!found.empty()) break;
        }
    }
    if (found.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Not under the loader lock: the library's constructors may call back into the loader.
    void* dl = dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    Loader& loader = TheLoader();
    std::lock_guard guard(loader.lock);
    auto entry = EntryOf(loader, MapOfHandle(dl));
    if (!entry) {
        dlclose(dl);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    if (entry->program) {  // loading the program itself
        dlclose(dl);
        return entry->handle;
    }
    if (entry->dl) dlclose(dl);  // the loader counts each dlopen; one handle per module is enough
    else entry->dl = dl;
    ++entry->references;
    if (entry->path.empty() || entry->path[0] != '/') entry->path = found;
    return entry->handle;
}

std::string ModuleBaseName(const std::string& path) {
    auto slash = path.rfind('/');
    return Lower(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool IsModuleHandle(HMODULE module) { return static_cast<bool>(Lookup(module)); }

HMODULE ProgramModule() { return Lookup(nullptr)->handle; }

std::string ProgramDirectory() {
    static const std::string dir = [] {
        std::error_code ec;
        std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        return Directory(exe);
    }();
    return dir;
}

}  // namespace zp::kernel

namespace zp {

HMODULE ModuleFromAddress(const void* address) {
    Dl_info info;
    struct link_map* map = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return nullptr;
    auto& loader = kernel::TheLoader();
    std::lock_guard guard(loader.lock);
    auto entry = kernel::EntryOf(loader, map);
    return entry ? entry->handle : nullptr;
}

}  // namespace zp

using namespace zp::kernel;

extern "C" {

__attribute__((noinline)) HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    return Load(lpLibFileName, __builtin_return_address(0));
}

__attribute__((noinline)) HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    if (hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (dwFlags & LOAD_LIBRARY_AS_DATAFILE) {  // resource-only loading is not offered by the dynamic loader
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return Load(lpLibFileName, __builtin_return_address(0));
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    if (!hLibModule) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto entry = LookupAs<ModuleObject>(hLibModule, ObjectType::Module);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Loader& loader = TheLoader();
    void* dl = nullptr;
    {
        std::lock_guard guard(loader.lock);
        if (entry->program || entry->references == 0) return TRUE;  // not loaded by LoadLibraryW: stays
        if (--entry->references == 0) {
            dl = entry->dl;
            entry->dl = nullptr;
        }
    }
    if (!dl) return TRUE;
    // The library's destructors may still ask for its handle, so the entry goes after dlclose.
    dlclose(dl);
    bool gone = false;
    {
        std::lock_guard guard(loader.lock);
        if (entry->references == 0 && !entry->dl) {
            loader.byMap.erase(entry->map);
            RemoveHandle(entry->handle);
            gone = true;
        }
    }
    // Outside the loader lock: the resource registry asks the loader while it holds its own lock.
    if (gone) DropModuleResources(entry->handle);
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    auto entry = Lookup(hModule);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!lpProcName || IS_INTRESOURCE(lpProcName)) {  // ordinals do not exist for shared objects
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* dl = nullptr;
    bool temporary = false;
    if (entry->program) {
        dl = dlopen(nullptr, RTLD_NOW);
        temporary = true;
    } else if (entry->dl) {
        dl = entry->dl;
    } else if (!entry->path.empty()) {
        dl = dlopen(entry->path.c_str(), RTLD_NOW | RTLD_NOLOAD);  // a module we did not load
        temporary = true;
    }
    void* symbol = dl ? dlsym(dl, lpProcName) : nullptr;
    if (temporary && dl) dlclose(dl);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    if (!lpModuleName) return ProgramModule();
    std::string native = zp::NativePath(lpModuleName);
    std::vector<std::string> forms;
    for (auto& form : FileForms(ModuleBaseName(native))) forms.push_back(Lower(form));
    // Look through every loaded object, also those linked in at start.
    struct Search {
        const std::vector<std::string>* forms;
        std::string path;
    } search{&forms, {}};
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.empty()) return 0;
            std::string base = ModuleBaseName(name);
            if (std::find(s->forms->begin(), s->forms->end(), base) == s->forms->end()) return 0;
            s->path = name;
            return 1;
        },
        &search);
    if (search.path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* dl = dlopen(search.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    struct link_map* map = MapOfHandle(dl);
    HMODULE handle = nullptr;
    {
        Loader& loader = TheLoader();
        std::lock_guard guard(loader.lock);
        if (auto entry = EntryOf(loader, map)) handle = entry->handle;
    }
    if (dl) dlclose(dl);
    if (!handle) SetLastError(ERROR_MOD_NOT_FOUND);
    return handle;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    auto entry = Lookup(hModule);
    if (!entry) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::u16string path = zp::Utf8ToUtf16(entry->path);
    if (path.size() >= nSize) {
        // Cut and terminated, as the system does.
        path.copy(lpFilename, nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    path.copy(lpFilename, path.size());
    lpFilename[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

}  // extern "C"
