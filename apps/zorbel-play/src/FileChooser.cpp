/*
 * Runs one file chooser at a time on a worker thread and hands the chosen path back to the window.
 * Start asks Available which chooser there is and starts Run, which waits in RunPortal for a D-Bus
 * signal or in RunChild for a child's output. Run then stores the path under m_mutex, clears
 * m_bBusy and posts WM_APP_FILE_CHOSEN, after which TakeResult has the path. The destructor ends
 * either wait: the portal loop polls m_bCancel, and the child named by m_child gets a SIGTERM.
 */
#include "FileChooser.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "Signals.h"

// POSIX leaves it to the program to declare this; posix_spawn passes it on as the child's
// environment.
extern char** environ;

namespace {

const char* const kPortalName = "org.freedesktop.portal.Desktop";
// Also the start of the request object's path that RunPortal builds.
const char* const kPortalPath = "/org/freedesktop/portal/desktop";

// The full path of a program found in PATH, empty when there is none.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With "/usr/bin:/bin" the first turn takes "/usr/bin" and moves start to 9, the second takes
    // "/bin" and finds no further colon, which ends the loop.
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Empty and relative entries are passed over, since both would depend on the current
        // folder.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

// A session bus is asked only when its address is known: otherwise the D-Bus library could try
// to start one.
bool HasSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

// A private connection to the session bus named by the environment now (the D-Bus library's own
// look-up keeps the first address it saw for the whole process).
DBusConnection* OpenSessionBus() {
    if (!HasSessionBus()) return nullptr;
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* c = dbus_connection_open_private(std::getenv("DBUS_SESSION_BUS_ADDRESS"), &err);
    // A connection opened by address is not yet known to the bus: registering gives it the unique
    // name that RunPortal needs. A private connection has to be closed before its last reference
    // is dropped, here and in the callers.
    if (c && !dbus_bus_register(c, &err)) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        c = nullptr;
    }
    dbus_error_free(&err);
    // With this flag on, libdbus ends the whole process when the bus goes away. With it off, a
    // lost bus only ends the wait in RunPortal.
    if (c) dbus_connection_set_exit_on_disconnect(c, FALSE);
    return c;
}

// Asks only whether the name has an owner now, which does not start the service. A failed query
// counts as no portal.
bool PortalRuns() {
    DBusConnection* c = OpenSessionBus();
    if (!c) return false;
    DBusError err;
    dbus_error_init(&err);
    bool owned = dbus_bus_name_has_owner(c, kPortalName, &err) != FALSE;
    dbus_error_free(&err);
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return owned;
}

// A file: URI back to the path's bytes (%XX escapes decoded).
std::string PathFromUri(const std::string& uri) {
    const std::string prefix = "file://";
    if (uri.compare(0, prefix.size(), prefix) != 0) return {};
    std::string rest = uri.substr(prefix.size());
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return {};
    rest = rest.substr(slash);  // the host part ("" or "localhost") goes
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        // Both digits are tested first because std::stoi throws on text that is no number; a
        // cut-off or malformed escape such as "%2" or "%zz" is copied as it stands.
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            out += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            // The loop's own ++i steps over the third character of the escape.
            i += 2;
        } else {
            out += rest[i];
        }
    }
    return out;
}

// Appends {key: variant} with a string or a byte-string value to an a{sv} being written.
void AppendOption(DBusMessageIter* dict, const char* key, const char* signature, const void* value, int nBytes) {
    // What value points to depends on the signature. For "s" it is the address of a char pointer,
    // as append_basic wants it; for "ay" it is the first byte itself, and &value below supplies
    // the extra level that append_fixed_array wants. nBytes counts only for the bytes.
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    if (signature[0] == 's') {
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, value);
    } else {
        DBusMessageIter bytes;
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &bytes);
        dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &value, nBytes);
        // Containers close in the reverse order of opening, the innermost first.
        dbus_message_iter_close_container(&variant, &bytes);
    }
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// The first of the "uris" in a Response's results, as a path.
std::string FirstUri(DBusMessage* m) {
    DBusMessageIter it;
    // The signal carries a number and then a dictionary. Only the number 0 means that the user
    // chose something, so any other value gives an empty path, as does a body of another shape.
    if (!dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) return {};
    dbus_uint32_t response = 1;
    dbus_message_iter_get_basic(&it, &response);
    if (response != 0 || !dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return {};
    DBusMessageIter dict;
    dbus_message_iter_recurse(&it, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant, uris;
        dbus_message_iter_recurse(&dict, &entry);
        const char* key = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        dbus_message_iter_get_basic(&entry, &key);
        if (!key || std::string(key) != "uris" || !dbus_message_iter_next(&entry)) continue;
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) continue;
        dbus_message_iter_recurse(&variant, &uris);
        // An empty array has no string at its first position, so it is passed over here.
        if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) continue;
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&uris, &uri);
        // The characters belong to the message, so they are copied into a string before the caller
        // releases it.
        return uri ? PathFromUri(uri) : std::string();
    }
    return {};
}

}  // namespace

CFileChooser::~CFileChooser() {
    m_bCancel = true;
    // Zero means no child is running and must not reach kill, where it would signal this whole
    // process group. The flag above is set first, so that Run posts nothing to the window
    // afterwards.
    if (pid_t child = m_child.load()) ::kill(child, SIGTERM);
    // Destroying a std::thread that is still joinable would terminate the program.
    if (m_thread.joinable()) m_thread.join();
}

std::string CFileChooser::Available() {
    if (PortalRuns()) return "portal";
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // The two programs open windows of their own, so without an X or Wayland display they are not
    // offered. The portal is asked before this test.
    if (!(display && *display) && !(wayland && *wayland)) return {};
    if (!FindProgram("zenity").empty()) return "zenity";
    if (!FindProgram("kdialog").empty()) return "kdialog";
    return {};
}

bool CFileChooser::Start(HWND hNotify, const std::string& folder) {
    // A chooser already open counts as started: the new window and folder are ignored.
    if (m_bBusy) return true;
    std::string kind = Available();
    if (kind.empty()) return false;
    // An earlier run has finished but its thread was not joined yet, and assigning to a joinable
    // std::thread would terminate the program.
    if (m_thread.joinable()) m_thread.join();
    m_bBusy = true;
    m_bCancel = false;
    // The thread gets its own copies of kind and folder, so the caller's string may go away.
    m_thread = std::thread(&CFileChooser::Run, this, hNotify, kind, folder);
    return true;
}

std::string CFileChooser::TakeResult() {
    std::lock_guard lock(m_mutex);
    std::string result;
    // The swap leaves m_result empty, so a path is handed out once.
    result.swap(m_result);
    return result;
}

void CFileChooser::Run(HWND hNotify, std::string kind, std::string folder) {
    std::string path = kind == "portal" ? RunPortal(folder) : RunChild(kind, folder);
    {
        std::lock_guard lock(m_mutex);
        m_result = path;
    }
    // The order matters: the result is stored and the busy flag cleared before the message goes
    // out, so its handler can take the path and call Start again. The message also comes when the
    // path is empty.
    m_bBusy = false;
    if (!m_bCancel) PostMessageW(hNotify, WM_APP_FILE_CHOSEN, 0, 0);
}

// zenity or kdialog: the arguments as a list, the chosen path on the child's standard output.
std::string CFileChooser::RunChild(const std::string& program, const std::string& folder) {
    const std::string exe = FindProgram(program);
    if (exe.empty()) return {};
    std::string start = folder.empty() ? "." : folder;
    // The final slash marks the value as a folder to start in, not as a file name to preselect.
    if (start.back() != '/') start += '/';
    std::vector<std::string> args;
    if (program == "zenity")
        args = {exe, "--file-selection", "--title=Open a file", "--filename=" + start};
    else
        args = {exe, "--getopenfilename", start, "--title", "Open a file"};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change before the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both pipe ends out of other programs that are started; the copy that
    // dup2 puts on descriptor 1 does stay open in the child.
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    ResetSignalsForChild(&attr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While this process held the writing end, read below would never report the end of the
    // output.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return {};
    }
    // From here on the destructor can reach the child.
    m_child = pid;
    std::string text;
    char buffer[4096];
    // The output is read to its end before waiting, otherwise a child blocked on a full pipe would
    // never exit.
    for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_child = 0;
    // A cancelled dialog exits with a code other than zero and a SIGTERM is no normal exit: both
    // give an empty path.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    // One path, ended by a newline.
    size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text;
}

// org.freedesktop.portal.FileChooser.OpenFile, then the Response signal of its request object.
std::string CFileChooser::RunPortal(const std::string& folder) {
    DBusConnection* c = OpenSessionBus();
    if (!c) return {};
    DBusError err;
    dbus_error_init(&err);
    // The request's object path follows from our bus name and the token, so the match for its
    // Response is in place before the call can answer.
    std::string sender = dbus_bus_get_unique_name(c) ? dbus_bus_get_unique_name(c) + 1 : "";
    for (char& ch : sender)
        if (ch == '.') ch = '_';
    const std::string token = "zorbel_play_" + std::to_string(getpid());
    // With the bus name ":1.42" and process 500 this is
    // "/org/freedesktop/portal/desktop/request/1_42/zorbel_play_500".
    const std::string request = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    const std::string rule = "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" +
                             request + "'";
    // Given an error to fill in, the call blocks until the bus has answered, so the match is
    // active before OpenFile is sent.
    dbus_bus_add_match(c, rule.c_str(), &err);
    dbus_error_free(&err);

    std::string path;
    DBusMessage* call = dbus_message_new_method_call(kPortalName, kPortalPath, "org.freedesktop.portal.FileChooser",
                                                     "OpenFile");
    if (call) {
        const char* parent = "";
        const char* title = "Open a file";
        DBusMessageIter args, dict;
        dbus_message_iter_init_append(call, &args);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
        const char* tokenText = token.c_str();
        // Must be the same token that ends the request path above, or the Response would come from
        // an object nobody listens to.
        AppendOption(&dict, "handle_token", "s", &tokenText, 0);
        // The folder as a byte string with its terminating zero, as the portal asks.
        if (!folder.empty()) AppendOption(&dict, "current_folder", "ay", folder.c_str(), static_cast<int>(folder.size() + 1));
        dbus_message_iter_close_container(&args, &dict);
        // The ten seconds cover only the portal's first reply. The user's choice comes later as a
        // signal and has no time limit.
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, call, 10000, &err);
        dbus_message_unref(call);
        if (reply) {
            dbus_message_unref(reply);
            bool done = false;
            // Waits in steps of 200 ms so that m_bCancel is noticed; the call returns false once
            // the connection is lost.
            while (!done && !m_bCancel && dbus_connection_read_write(c, 200)) {
                while (DBusMessage* m = dbus_connection_pop_message(c)) {
                    // Other signals can arrive on this connection too, so the object path has to
                    // match as well.
                    if (dbus_message_is_signal(m, "org.freedesktop.portal.Request", "Response") &&
                        dbus_message_get_path(m) && request == dbus_message_get_path(m)) {
                        path = FirstUri(m);
                        done = true;
                    }
                    dbus_message_unref(m);
                }
            }
        }
        dbus_error_free(&err);
    }
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return path;
}
