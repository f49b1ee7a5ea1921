// A recording stand-in for the emulator library: every entry point logs its call with its
// arguments as one line ("Mapi_Melody_Seek(7,1500)") and answers a result the test can set.
// Test accessors carry the prefix ZpFake_.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// C linkage keeps each name unmangled, so a lookup by plain text such as "ZpFake_Reset" finds it.
// Default visibility keeps it exported even when the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The callback's return value is handed back to the test by ZpFake_FireEvent.
typedef std::int32_t (*EventCallback)(std::int32_t hContent, std::int32_t nEvent, void* pUser);
// The argument points to three 32-bit integers with the event code in the second, as
// ZpFake_FirePhraseEvent builds them.
typedef void (*PhraseHandler)(void* pEvent);

// The Melody open record as the library fills and reads it.
struct MelodyOpenArg {
    // Records cross the interface as raw memory through memcpy, so the order and widths of these
    // fields must match what the caller passes to Mapi_Melody_Open.
    std::int32_t nField0;
    std::int32_t nField1;
    EventCallback pfnEvent;
    void* pUser;
    std::int32_t nField4;
    std::int32_t nField5;
};

// Everything the accessors report back, shared by all entry points. The mutex is not recursive, so
// a function holding it must let go before it calls Record, KeepImage or KeepCallback.
struct FakeState {
    std::mutex mutex;
    std::vector<std::string> log;
    // Keyed by entry point name or by "name/0xCODE" for a single Control code. An entry answers
    // every later matching call until ZpFake_Reset; it is not used up.
    std::map<std::string, std::int32_t> results;
    // Meaningful only while haveInitRecord is true; a reset clears the flag and leaves these
    // bytes.
    unsigned char initRecord[72] = {};
    bool haveInitRecord = false;
    MelodyOpenArg openArg{};
    // The caller's own pointer, neither owned nor freed here. lastImageBytes holds the separate
    // copy it is compared with.
    const void* lastImage = nullptr;
    std::int32_t lastImageSize = 0;
    std::vector<unsigned char> lastImageBytes;
    // One slot for the Melody, Phrase_Audio and Hvs opens together, so the latest open decides
    // where ZpFake_FireEvent goes.
    EventCallback contentCallback = nullptr;
    std::int32_t contentHandle = 0;
    void* contentUser = nullptr;
    PhraseHandler phraseHandler = nullptr;
};

// Built on first use, which C++ guarantees happens once even when several threads arrive together.
FakeState& State() {
    static FakeState state;
    return state;
}

// Upper case without padding, and result keys must be spelled the same way: 0x1111002B, not
// 0x1111002b. A negative value shows its two's complement bits, so -1 gives 0xFFFFFFFF.
std::string Hex(std::int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
    return buf;
}

// Logs a call and answers the result set for `key` (else for the bare name, else `fallback`).
std::int32_t Record(const std::string& name, const std::string& args, std::int32_t fallback = 0,
                    const std::string& key = {}) {
    auto& s = State();
    // Held over both the logging and the lookup, so calls from different threads leave whole lines
    // in one definite order.
    std::lock_guard lock(s.mutex);
    s.log.push_back(name + "(" + args + ")");
    if (!key.empty()) {
        auto it = s.results.find(key);
        if (it != s.results.end()) return it->second;
    }
    // A result set for the bare name beats the fallback. Setting "Mapi_Melody_Load" to -1, for
    // example, makes the load answer -1 instead of its usual 7.
    auto it = s.results.find(name);
    return it != s.results.end() ? it->second : fallback;
}

std::string Join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ",";
        out += p;
    }
    return out;
}

std::string N(std::int32_t v) { return std::to_string(v); }
// Addresses can differ from run to run, so the log tells only whether a pointer was given. That
// keeps the expected lines constant.
std::string P(const void* p, const char* what) { return p ? what : "null"; }

// Keeps the pointer and a copy of the bytes, so that ZpFake_LastImageIntact can later tell whether
// the caller changed its buffer. A null image or a size of zero or less is recorded as given, with
// an empty copy.
void KeepImage(const void* image, std::int32_t size) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.lastImage = image;
    s.lastImageSize = size;
    s.lastImageBytes.clear();
    if (image && size > 0) {
        auto* b = static_cast<const unsigned char*>(image);
        s.lastImageBytes.assign(b, b + size);
    }
}

// Sets the three values under one lock, so that ZpFake_FireEvent gets a handle and user pointer
// belonging to the callback it calls.
void KeepCallback(std::int32_t handle, EventCallback callback, void* user) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.contentCallback = callback;
    s.contentHandle = handle;
    s.contentUser = user;
}

// A Control call: setters show the value pointed to, queries a null pointer.
std::int32_t Control(const char* name, std::int32_t h, std::int32_t code, std::int32_t* value) {
    // With "Mapi_Melody_Control/0x10100005" set to 2500, code 0x10100005 answers 2500 while other
    // codes still answer 0, unless the bare name has a result too. The answer travels only as the
    // return value; nothing is written through `value`.
    return Record(name, Join({N(h), Hex(code), value ? N(*value) : "null"}), 0, std::string(name) + "/" + Hex(code));
}

}  // namespace

// ---- Test accessors ----
FAKE_EXPORT void ZpFake_Reset() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.log.clear();
    s.results.clear();
    s.haveInitRecord = false;
    s.openArg = {};
    s.lastImage = nullptr;
    s.lastImageSize = 0;
    s.lastImageBytes.clear();
    // The handle and user pointer may stay as they are: ZpFake_FireEvent uses them only with a
    // callback, and KeepCallback replaces all three together.
    s.contentCallback = nullptr;
    s.phraseHandler = nullptr;
}
// The result of an entry point ("Mapi_SetMode") or of one Control code ("Mapi_Melody_Control/0x1111002B").
FAKE_EXPORT void ZpFake_SetResult(const char* key, std::int32_t value) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.results[key] = value;
}
// Valid indexes for ZpFake_GetCall run from 0 to this count minus one. The log grows with each
// call until ZpFake_Reset.
FAKE_EXPORT std::int32_t ZpFake_CallCount() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return static_cast<std::int32_t>(s.log.size());
}
// Copies call `index` into `out` (at most `size` bytes with the terminating zero).
FAKE_EXPORT void ZpFake_GetCall(std::int32_t index, char* out, std::int32_t size) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // An index outside the log gives an empty string, which no logged call can be, since each line
    // holds at least a name and parentheses.
    std::string line = index >= 0 && index < static_cast<std::int32_t>(s.log.size()) ? s.log[index] : std::string();
    // A line too long is cut to fit: with size 8, "Mapi_Terminate()" arrives as "Mapi_Te" and its
    // terminating zero.
    std::snprintf(out, static_cast<std::size_t>(size), "%s", line.c_str());
}
FAKE_EXPORT std::int32_t ZpFake_GetInitRecord(unsigned char* out72) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Without a record since the last reset, `out72` is left untouched and 0 tells the caller so.
    // Otherwise it must have room for 72 bytes.
    if (!s.haveInitRecord) return 0;
    std::memcpy(out72, s.initRecord, 72);
    return 1;
}
FAKE_EXPORT void ZpFake_GetMelodyOpenArg(void* out, std::int32_t size) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // The smaller of the two sizes is copied. A size of 8 yields just the first two integers, and
    // a larger buffer keeps its own bytes past the end of the record.
    std::memcpy(out, &s.openArg, std::min<std::size_t>(sizeof s.openArg, static_cast<std::size_t>(size)));
}
FAKE_EXPORT const void* ZpFake_LastImage(std::int32_t* size) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (size) *size = s.lastImageSize;
    return s.lastImage;
}
// 1 when the image handed to the last load still holds the bytes it held then.
FAKE_EXPORT std::int32_t ZpFake_LastImageIntact() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.lastImage) return 0;
    return std::memcmp(s.lastImage, s.lastImageBytes.data(), s.lastImageBytes.size()) == 0 ? 1 : 0;
}
// Calls the event callback given to the last content open, as the library's thread would.
FAKE_EXPORT std::int32_t ZpFake_FireEvent(std::int32_t code) {
    EventCallback callback;
    std::int32_t handle;
    void* user;
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        callback = s.contentCallback;
        handle = s.contentHandle;
        user = s.contentUser;
    }
    // Runs the callback on the calling thread and returns its answer; -100 means no callback was
    // kept.
    return callback ? callback(handle, code, user) : -100;
}
FAKE_EXPORT std::int32_t ZpFake_FirePhraseEvent(std::int32_t code) {
    PhraseHandler handler;
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        handler = s.phraseHandler;
    }
    if (!handler) return 0;
    // Lives on this stack frame, so the handler may use the pointer only until it returns.
    std::int32_t record[3] = {0, code, 0};
    handler(record);
    return 1;
}

// ---- Device ----
FAKE_EXPORT std::int32_t Mapi_EmuInitialize(std::int32_t mode, const void* record, void* cb1, void* cb2, void* cb3,
                                            std::int32_t reserved) {
    // A given record must be at least 72 bytes long. The lock ends with this block because Record
    // takes the same mutex.
    if (record) {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        std::memcpy(s.initRecord, record, 72);
        s.haveInitRecord = true;
    }
    return Record("Mapi_EmuInitialize",
                  Join({N(mode), P(record, "record"), P(cb1, "set"), P(cb2, "set"), P(cb3, "set"), N(reserved)}));
}
FAKE_EXPORT std::int32_t Mapi_EmuTerminate() { return Record("Mapi_EmuTerminate", ""); }
// Answers 0x300 (768) until the test sets another result.
FAKE_EXPORT std::int32_t Mapi_EmuGetInfo(std::int32_t what) { return Record("Mapi_EmuGetInfo", N(what), 0x300); }
FAKE_EXPORT std::int32_t Mapi_Initialize() { return Record("Mapi_Initialize", ""); }
FAKE_EXPORT std::int32_t Mapi_Terminate() { return Record("Mapi_Terminate", ""); }
FAKE_EXPORT std::int32_t Mapi_SetMode(std::int32_t mode) { return Record("Mapi_SetMode", N(mode)); }
FAKE_EXPORT std::int32_t Mapi_DeviceControlEx(std::int32_t command, std::int32_t index, void* value) {
    std::string what = "null";
    // This command's value is logged as two separate bytes, so bytes 1 and 2 show as "{1,2}".
    // Other commands have their value read as one 32-bit integer, so it must point to at least
    // four bytes.
    if (value && command == 0x10010) {
        auto* b = static_cast<const unsigned char*>(value);
        what = "{" + N(b[0]) + "," + N(b[1]) + "}";
    } else if (value) {
        std::int32_t v;
        // memcpy reads the integer without requiring the pointer to be aligned for it.
        std::memcpy(&v, value, 4);
        what = "{" + N(v) + "}";
    }
    return Record("Mapi_DeviceControlEx", Join({Hex(command), N(index), what}));
}

// ---- Melody ----
FAKE_EXPORT std::int32_t Mapi_Melody_Load(const void* image, std::int32_t size, std::int32_t mode, std::int32_t flags) {
    KeepImage(image, size);
    return Record("Mapi_Melody_Load", Join({P(image, "image"), N(size), N(mode), N(flags)}), 7);
}
FAKE_EXPORT std::int32_t Mapi_Melody_Unload(std::int32_t h) { return Record("Mapi_Melody_Unload", N(h)); }
FAKE_EXPORT void Mapi_Melody_OpenArgInit(void* arg) {
    // Logged before the null check, so a call with a null argument still shows in the log.
    Record("Mapi_Melody_OpenArgInit", P(arg, "arg"));
    if (!arg) return;
    // Recognisable values, so the test sees which fields the engine sets itself.
    MelodyOpenArg filled{};
    filled.nField0 = 0x1234;
    filled.nField1 = 0x5678;
    // Both pointers are markers, not real addresses. The caller has to replace pfnEvent before the
    // open if ZpFake_FireEvent is to be used.
    filled.pfnEvent = reinterpret_cast<EventCallback>(static_cast<std::uintptr_t>(0x9999));
    filled.pUser = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x8888));
    filled.nField4 = 0x7777;
    filled.nField5 = 0x6666;
    std::memcpy(arg, &filled, sizeof filled);
}
FAKE_EXPORT std::int32_t Mapi_Melody_Open(std::int32_t h, void* arg) {
    if (arg) {
        auto& s = State();
        {
            // This lock has its own scope because KeepCallback below locks the same mutex. With a
            // null argument the whole step is skipped and the callback of an earlier open stays in
            // place.
            std::lock_guard lock(s.mutex);
            std::memcpy(&s.openArg, arg, sizeof s.openArg);
        }
        KeepCallback(h, s.openArg.pfnEvent, s.openArg.pUser);
    }
    return Record("Mapi_Melody_Open", Join({N(h), P(arg, "arg")}));
}
// Closing does not drop the kept callback; ZpFake_FireEvent still reaches it until another open
// replaces it or a reset clears it.
FAKE_EXPORT std::int32_t Mapi_Melody_Close(std::int32_t h) { return Record("Mapi_Melody_Close", N(h)); }
FAKE_EXPORT std::int32_t Mapi_Melody_Standby(std::int32_t h, std::int32_t a, std::int32_t b) {
    return Record("Mapi_Melody_Standby", Join({N(h), N(a), N(b)}));
}
// Nothing but the log remembers the position. The transport calls keep no playing state, so they
// are accepted in whatever order they come.
FAKE_EXPORT std::int32_t Mapi_Melody_Seek(std::int32_t h, std::int32_t ms) { return Record("Mapi_Melody_Seek", Join({N(h), N(ms)})); }
FAKE_EXPORT std::int32_t Mapi_Melody_Start(std::int32_t h) { return Record("Mapi_Melody_Start", N(h)); }
FAKE_EXPORT std::int32_t Mapi_Melody_Stop(std::int32_t h) { return Record("Mapi_Melody_Stop", N(h)); }
FAKE_EXPORT std::int32_t Mapi_Melody_WaitReady(std::int32_t h, std::int32_t timeout) {
    return Record("Mapi_Melody_WaitReady", Join({N(h), N(timeout)}));
}
FAKE_EXPORT std::int32_t Mapi_Melody_Control(std::int32_t h, std::int32_t code, std::int32_t* value) {
    return Control("Mapi_Melody_Control", h, code, value);
}

// ---- Phrase ----
FAKE_EXPORT std::int32_t Mapi_Phrase_SetData(std::int32_t ch, const void* image, std::int32_t size, std::int32_t flags) {
    KeepImage(image, size);
    return Record("Mapi_Phrase_SetData", Join({N(ch), P(image, "image"), N(size), N(flags)}));
}
FAKE_EXPORT std::int32_t Mapi_Phrase_Seek(std::int32_t ch, std::int32_t ms) { return Record("Mapi_Phrase_Seek", Join({N(ch), N(ms)})); }
FAKE_EXPORT std::int32_t Mapi_Phrase_Play(std::int32_t ch, std::int32_t n) { return Record("Mapi_Phrase_Play", Join({N(ch), N(n)})); }
FAKE_EXPORT std::int32_t Mapi_Phrase_Stop(std::int32_t ch) { return Record("Mapi_Phrase_Stop", N(ch)); }
FAKE_EXPORT std::int32_t Mapi_Phrase_GetPosition(std::int32_t ch) { return Record("Mapi_Phrase_GetPosition", N(ch)); }
FAKE_EXPORT std::int32_t Mapi_Phrase_GetLength(std::int32_t ch) { return Record("Mapi_Phrase_GetLength", N(ch)); }
FAKE_EXPORT std::int32_t Mapi_Phrase_SetVolume(std::int32_t ch, std::int32_t v) {
    return Record("Mapi_Phrase_SetVolume", Join({N(ch), N(v)}));
}
// A null handler is stored too and unregisters the earlier one, after which ZpFake_FirePhraseEvent
// answers 0.
FAKE_EXPORT std::int32_t Mapi_Phrase_SetEvHandler(PhraseHandler handler) {
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        s.phraseHandler = handler;
    }
    return Record("Mapi_Phrase_SetEvHandler", P(reinterpret_cast<const void*>(handler), "handler"));
}
FAKE_EXPORT std::int32_t Mapi_Phrase_Kill() { return Record("Mapi_Phrase_Kill", ""); }

// ---- Phrase_Audio and Hvs ----
#define FAKE_FAMILY(F, HANDLE)                                                                                   \
    FAKE_EXPORT std::int32_t Mapi_##F##Load(const void* image, std::int32_t size, std::int32_t flags) {          \
        KeepImage(image, size);                                                                                  \
        return Record("Mapi_" #F "Load", Join({P(image, "image"), N(size), N(flags)}), HANDLE);                  \
    }                                                                                                            \
    FAKE_EXPORT std::int32_t Mapi_##F##Unload(std::int32_t h) { return Record("Mapi_" #F "Unload", N(h)); }       \
    FAKE_EXPORT std::int32_t Mapi_##F##Open(std::int32_t h, std::int32_t r, EventCallback callback) {            \
        KeepCallback(h, callback, nullptr);                                                                      \
        return Record("Mapi_" #F "Open", Join({N(h), N(r), P(reinterpret_cast<const void*>(callback), "callback")})); \
    }                                                                                                            \
    FAKE_EXPORT std::int32_t Mapi_##F##Close(std::int32_t h) { return Record("Mapi_" #F "Close", N(h)); }         \
    FAKE_EXPORT std::int32_t Mapi_##F##Control(std::int32_t h, std::int32_t code, std::int32_t* value) {         \
        return Control("Mapi_" #F "Control", h, code, value);                                                    \
    }                                                                                                            \
    FAKE_EXPORT std::int32_t Mapi_##F##Standby(std::int32_t h) { return Record("Mapi_" #F "Standby", N(h)); }     \
    FAKE_EXPORT std::int32_t Mapi_##F##Seek(std::int32_t h, std::int32_t ms, std::int32_t r) {                   \
        return Record("Mapi_" #F "Seek", Join({N(h), N(ms), N(r)}));                                             \
    }                                                                                                            \
    FAKE_EXPORT std::int32_t Mapi_##F##Start(std::int32_t h, std::int32_t r) {                                   \
        return Record("Mapi_" #F "Start", Join({N(h), N(r)}));                                                   \
    }                                                                                                            \
    FAKE_EXPORT std::int32_t Mapi_##F##Stop(std::int32_t h) { return Record("Mapi_" #F "Stop", N(h)); }
// The family name is pasted in as it stands, giving Mapi_Phrase_AudioLoad here but Mapi_Hvs_Load
// below; result keys need the same spelling. The second argument is the default handle from Load.
// Open keeps a null user pointer and stores even a null callback, which then replaces the earlier
// one.
FAKE_FAMILY(Phrase_Audio, 8)
FAKE_FAMILY(Hvs_, 9)
#undef FAKE_FAMILY

// ---- Entry points the engine never calls: present so that the whole table binds ----
#define FAKE_UNUSED(NAME) \
    FAKE_EXPORT std::int32_t NAME() { return Record(#NAME, ""); }
FAKE_UNUSED(Mapi_EmuGenerate)
FAKE_UNUSED(Mapi_EmuSetPath)
FAKE_UNUSED(Mapi_EmuSetDinInfo)
FAKE_UNUSED(Mapi_EmuGetDinInfo)
FAKE_UNUSED(Mapi_ResetMode)
FAKE_UNUSED(Mapi_GetMode)
FAKE_UNUSED(Mapi_GetOpenMode)
FAKE_UNUSED(Mapi_CheckLoad)
FAKE_UNUSED(Mapi_CheckUnload)
FAKE_UNUSED(Mapi_GetContentsData)
FAKE_UNUSED(Mapi_GetPhraseList)
FAKE_UNUSED(Mapi_GetKaraokeData)
FAKE_UNUSED(Mapi_DeviceControl)
FAKE_UNUSED(Mapi_Phrase_GetInfo)
FAKE_UNUSED(Mapi_Phrase_CheckData)
FAKE_UNUSED(Mapi_Phrase_Pause)
FAKE_UNUSED(Mapi_Phrase_Restart)
FAKE_UNUSED(Mapi_Phrase_GetVolume)
FAKE_UNUSED(Mapi_Phrase_SetPanpot)
FAKE_UNUSED(Mapi_Phrase_GetPanpot)
FAKE_UNUSED(Mapi_Phrase_SetLink)
FAKE_UNUSED(Mapi_Phrase_GetLink)
FAKE_UNUSED(Mapi_Phrase_GetStatus)
FAKE_UNUSED(Mapi_Phrase_RemoveData)
FAKE_UNUSED(Mapi_Stm_Load)
FAKE_UNUSED(Mapi_Stm_Unload)
FAKE_UNUSED(Mapi_Stm_Open)
FAKE_UNUSED(Mapi_Stm_Close)
FAKE_UNUSED(Mapi_Stm_Control)
FAKE_UNUSED(Mapi_Stm_Standby)
FAKE_UNUSED(Mapi_Stm_Seek)
FAKE_UNUSED(Mapi_Stm_Start)
FAKE_UNUSED(Mapi_Stm_Stop)
FAKE_UNUSED(Mapi_Din_Open)
FAKE_UNUSED(Mapi_Din_Close)
FAKE_UNUSED(Mapi_Din_Control)
FAKE_UNUSED(Mapi_Din_Standby)
FAKE_UNUSED(Mapi_Din_Start)
FAKE_UNUSED(Mapi_Din_Stop)
FAKE_UNUSED(Mapi_Dtmf_Open)
FAKE_UNUSED(Mapi_Dtmf_Close)
FAKE_UNUSED(Mapi_Dtmf_Control)
FAKE_UNUSED(Mapi_Dtmf_Standby)
FAKE_UNUSED(Mapi_Dtmf_Start)
FAKE_UNUSED(Mapi_Dtmf_Stop)
FAKE_UNUSED(Mapi_Rec_Load)
FAKE_UNUSED(Mapi_Rec_Unload)
FAKE_UNUSED(Mapi_Rec_Open)
FAKE_UNUSED(Mapi_Rec_Close)
FAKE_UNUSED(Mapi_Rec_Control)
FAKE_UNUSED(Mapi_Rec_Standby)
FAKE_UNUSED(Mapi_Rec_Start)
FAKE_UNUSED(Mapi_Rec_Stop)
#undef FAKE_UNUSED
