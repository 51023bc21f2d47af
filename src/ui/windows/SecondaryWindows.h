#pragma once

class WindowRegistry;

// The contents of the four secondary windows ("prefs", "projects", "help",
// "about") over the application's shared objects, and the model manager's
// file dialog.
namespace SecondaryWindows {
void install(WindowRegistry &windows);
} // namespace SecondaryWindows
