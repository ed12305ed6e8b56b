#include "platform/TrayBehindModal.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <utility>

// After the Qt headers, as the X11 ones.
#include <xcb/xcb.h>

namespace platform {

namespace {

// The head of an XInput 2 device event, as the wire carries it; nothing past it is read.
struct XIDeviceEventHead {
    std::uint8_t type;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t evtype;
    std::uint16_t deviceid;
    std::uint32_t time;
    std::uint32_t detail;
    std::uint32_t root;
    std::uint32_t event;
    std::uint32_t child;
};
static_assert(sizeof(XIDeviceEventHead) == 32);
constexpr std::uint16_t kXIButtonPress = 4;

// Qt's XEmbed icon is a top-level widget of its own class.
bool IsTrayIconWindow(std::uint32_t window) {
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QSystemTrayIconSys") && w->internalWinId() == window) {
            return true;
        }
    }
    return false;
}

} // namespace

TrayBehindModal::TrayBehindModal(std::function<void()> rightPress,
                                 std::function<void()> doubleClick)
    : rightPress_(std::move(rightPress)), doubleClick_(std::move(doubleClick)) {
    // Qt reads the mouse through XInput 2 where the server has it.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
        static const char name[] = "XInputExtension";
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr);
        if (reply && reply->present) {
            xiOpcode_ = reply->major_opcode;
        }
        std::free(reply);
    }
}

bool TrayBehindModal::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Without a modal dialog Qt's own handling runs.
    if (eventType != "xcb_generic_event_t" || !QApplication::activeModalWidget()) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    std::uint32_t window = 0, time = 0, button = 0;
    const int kind = event->response_type & 0x7f;
    if (kind == XCB_BUTTON_PRESS) {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
        window = press->event;
        time = press->time;
        button = press->detail;
    } else if (kind == XCB_GE_GENERIC && xiOpcode_ >= 0) {
        const auto* press = reinterpret_cast<const XIDeviceEventHead*>(event);
        if (press->extension != xiOpcode_ || press->evtype != kXIButtonPress) {
            return false;
        }
        window = press->event;
        time = press->time;
        button = press->detail;
    } else {
        return false;
    }
    if (!IsTrayIconWindow(window)) {
        return false;
    }
    Press(button, time);
    return true;
}

// What the icon does without a modal dialog: the right button opens the menu, a double click of
// the left one shows the window.
void TrayBehindModal::Press(std::uint32_t button, std::uint32_t time) {
    if (button == XCB_BUTTON_INDEX_3) {
        rightPress_();
    } else if (button == XCB_BUTTON_INDEX_1) {
        const auto interval = static_cast<std::uint32_t>(QApplication::doubleClickInterval());
        const bool second = lastLeftPress_ != 0 && time - lastLeftPress_ <= interval;
        lastLeftPress_ = second ? 0 : std::max<std::uint32_t>(time, 1);
        if (second) {
            doubleClick_();
        }
    }
}

} // namespace platform
