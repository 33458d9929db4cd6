/*
 * Opens a short-lived XCB connection for each query, looks for a top-level window whose title
 * matches exactly, and either reports it or sends it a close request. Without a display, it falls
 * back to scanning /proc for a process whose executable is the given program. Each public function
 * builds its own Display on the stack, so no connection outlives a call and nothing is shared
 * between calls. The window list comes from the window manager's _NET_CLIENT_LIST when that is
 * set, else from the root window's children. The same test decides how a close request is
 * delivered.
 */
#include "desktop_windows.h"

#include <QDir>
#include <QFileInfo>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Owns a reply that XCB allocated with malloc and frees it when the pointer leaves scope; a failed
// request gives a null pointer and nothing to free.
template<typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// One connection to the X server named by DISPLAY plus the root window of the chosen screen; the
// public functions check open() before using any other member.
struct Display
{
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    Display()
    {
        // Without DISPLAY no connection is tried, and the callers fall back to what they do
        // without a display.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        int screenNo = 0;
        connection = xcb_connect(nullptr, &screenNo);
        // On failure xcb_connect still returns a connection object flagged with the error, which
        // must be disconnected; resetting the pointer makes open() false and the destructor skip
        // it.
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        // Steps through the setup's screen list to the screen number xcb_connect chose, e.g. one
        // step for screen 1, stopping if the list runs out first.
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNo && screens.rem; ++i)
            xcb_screen_next(&screens);
        root = screens.data ? screens.data->root : 0;
    }
    ~Display()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool open() const { return connection && root; }

    // only_if_exists is 1, so a name the server has never interned comes back as XCB_ATOM_NONE
    // instead of being created; a failed request also gives NONE.
    xcb_atom_t atom(const char* name) const
    {
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection,
                                  xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        // A NONE atom from atom() means the property cannot exist, so no request is sent.
        if (property == XCB_ATOM_NONE)
            return QByteArray();
        // The length 4096 counts 32-bit units from offset 0, so at most 16 KiB is read and the
        // property is left in place.
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, property, type, 0, 4096),
                                   nullptr),
            &std::free);
        // A property that is not set replies with type NONE; it and a failed request both read as
        // empty.
        if (!reply || reply->type == XCB_ATOM_NONE)
            return QByteArray();
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // The windows the window manager lists, or the root's children where none runs.
    std::vector<xcb_window_t> topLevelWindows() const
    {
        std::vector<xcb_window_t> windows;
        const QByteArray list = property(root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        if (!list.isEmpty()) {
            // The client list is an array of 32-bit window ids; the division drops any trailing
            // partial id.
            windows.resize(size_t(list.size()) / sizeof(xcb_window_t));
            std::memcpy(windows.data(), list.constData(), windows.size() * sizeof(xcb_window_t));
            return windows;
        }
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr),
            &std::free);
        if (!tree)
            return windows;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
        return windows;
    }

    QString title(xcb_window_t window) const
    {
        // The UTF-8 _NET_WM_NAME is preferred; otherwise WM_NAME of any type is decoded in the
        // local 8-bit encoding.
        const QByteArray utf8 = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        if (!utf8.isEmpty())
            return QString::fromUtf8(utf8);
        return QString::fromLocal8Bit(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY));
    }

    xcb_window_t windowTitled(const QString& title) const
    {
        for (xcb_window_t window : topLevelWindows()) {
            if (this->title(window) == title)
                return window;
        }
        // 0 is X's None, so it cannot be mistaken for a found window.
        return 0;
    }
};

} // namespace

namespace DesktopWindows {

Found hasWindowTitled(const QString& title)
{
    const Display display;
    if (!display.open())
        return Found::NoDisplay;
    // An empty title is never matched, but with a display open the answer is No, not NoDisplay.
    return !title.isEmpty() && display.windowTitled(title) ? Found::Yes : Found::No;
}

bool closeWindowTitled(const QString& title)
{
    const Display display;
    if (!display.open() || title.isEmpty())
        return false;
    const xcb_window_t window = display.windowTitled(title);
    if (!window)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    // A set client list is taken as a running window manager. It then gets _NET_CLOSE_WINDOW on
    // the root, through the mask it selects there. Otherwise the window itself gets WM_PROTOCOLS
    // carrying WM_DELETE_WINDOW and a current-time stamp.
    const bool managed =
        !display.property(display.root, display.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)
             .isEmpty();
    if (managed) {
        event.type = display.atom("_NET_CLOSE_WINDOW");
        event.data.data32[1] = 2; // a request from a pager or another program
        xcb_send_event(display.connection, 0, display.root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    } else {
        event.type = display.atom("WM_PROTOCOLS");
        event.data.data32[0] = display.atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(display.connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
    }
    // A round trip before the connection closes: the server has then handled the request.
    // Flushed and dropped at once, it was sometimes lost with the connection.
    free(xcb_get_input_focus_reply(display.connection, xcb_get_input_focus(display.connection),
                                   nullptr));
    return true;
}

bool processRunning(const QString& program)
{
    // canonicalFilePath resolves symlinks and is empty for a file that does not exist, so a
    // missing program is never reported as running.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    if (wanted.isEmpty())
        return false;
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QString self = QString::number(::getpid());
    for (const QString& pid : pids) {
        // Skips this process and every /proc entry that is not a process number.
        if (pid == self || !pid.front().isDigit())
            continue;
        // Only this user's processes can be read; a program that has been replaced on the
        // disk shows " (deleted)" after its path.
        QString exe =
            QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
        exe.remove(QStringLiteral(" (deleted)"));
        if (exe == wanted)
            return true;
    }
    return false;
}

} // namespace DesktopWindows
