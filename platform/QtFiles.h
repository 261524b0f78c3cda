#pragma once

// Qt's own files come from the system alone. Qt reads a qt.conf beside the executable and
// looks for plugins in the executable's folder, which may be a shared install folder where
// another user puts a qt.conf or a plugin of theirs: the programs carry their own qt.conf
// (:/qt/etc/qt.conf, which Qt reads first: every path as Qt's library was built), and the
// plugins come from the system's plugin folder alone (and QT_PLUGIN_PATH, the user's own),
// never from the current folder either, which Qt takes for the executable's where the
// executable's file is gone. Called first in main, before the application object is made; a
// build without its qt.conf, or a program that cannot tell its folder (no /proc), ends here.
namespace platform {

void LoadQtFilesFromTheSystemOnly();

}  // namespace platform
