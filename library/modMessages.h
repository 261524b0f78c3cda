#pragma once

#include <QString>

// The status line, the messages window with its progress bar, and the locking of the
// controls that could start a second operation while one runs.
namespace modMessages {

// The caption of the messages window ("<- " and the text), or of the terminal window
// while a connection is being made for it. Nothing while the options window closes.
void ShowStatus(const QString& text);
// The logger's link went away (its socket closed, its serial line gone): a terminal that
// showed it connected says it is not.
void ShowLinkClosed();
// Both leave the messages window alone while a connection is made for the terminal.
void ShowMessagesWindow();
void HideMessagesWindow();

// Progress bar of the messages window. ResetProgress and StepProgress act only while the
// window is loaded; FillProgress loads it (hidden) when needed.
void ResetProgress(int maximum);
void StepProgress(int n);
void AnimateProgress();
void FillProgress();

// The fourteen controls of the options window that start or change an operation.
// Disabling loads the options window (without its opening) when it is not loaded.
void DisableOptionsControls();
void EnableOptionsControls();
// The eight buttons of the current logger's settings window.
void DisableVeloMinerFormButtons();
void EnableVeloMinerFormButtons();
// Every settings window's six load buttons while the terminal holds the link: held, they
// stay disabled whatever enables them; released, each is as it was last set.
void HoldLoadButtons(bool held);

// Logger settings windows that exist and are visible.
int CountVisibleVeloMinerForms();

// Take the always-on-top state off the manual set-up window, and give it back, around a
// box that must not be hidden behind it. Nothing while that window is not open.
void ClearTopmost();
void SetTopmost();

}  // namespace modMessages
