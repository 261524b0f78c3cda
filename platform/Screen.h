#pragma once

#include <QString>

// Whether the program has a screen. A program a scheduler starts (cron, a systemd timer)
// has no display: it runs on Qt's offscreen platform instead of ending as it starts.
namespace platform {

// Whether the program shows windows at all.
enum class Windows { Shown, None };

// Called in main before the application object, with the argc and argv it is then given.
// Where the user has chosen no platform (QT_QPA_PLATFORM) and no display can be opened
// (neither DISPLAY nor WAYLAND_DISPLAY is set, or the display refuses the connection or does
// not answer it within seconds), or
// the program shows no windows, it gets Qt's offscreen platform, which the system's plugin
// folder holds. Qt's own notes that say nothing about the program (the offscreen platform's
// "This plugin does not support ...", a runtime folder missing or not the user's own, a
// Wayland platform Qt lacks) are kept out of its output, and so is what the X library says
// of a display that refuses.
void ChooseWindowSystem(int& argc, char**& argv, Windows windows = Windows::Shown);

// Windows are drawn where a person can see them: false on the offscreen platform (and
// Qt's minimal ones), whoever chose it.
bool HasScreen();

// Why there is no screen, as a message goes on after "there is none: ".
QString NoScreenReason();

}  // namespace platform
