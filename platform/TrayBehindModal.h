#pragma once
#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

namespace platform {

// While a modal dialog is open, Qt keeps the mouse from every other window of the program, the
// XEmbed tray icon's too. The tray must still answer then, as its commands reach the window
// behind a modal dialog: installed as a native event filter, this takes the icon's button
// presses while a modal dialog is open and hands them on. Without a modal dialog, and away from
// X11, it does nothing.
class TrayBehindModal : public QAbstractNativeEventFilter {
public:
    TrayBehindModal(std::function<void()> rightPress, std::function<void()> doubleClick);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;

private:
    void Press(std::uint32_t button, std::uint32_t time);

    std::function<void()> rightPress_;
    std::function<void()> doubleClick_;
    int xiOpcode_ = -1;
    std::uint32_t lastLeftPress_ = 0; // the X time of a first click, 0 when none
};

} // namespace platform
