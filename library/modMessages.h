#pragma once

#include <QString>

// The status line and the messages window of the control panel.
namespace modMessages {

void ShowStatus(const QString& text);
void ShowMessagesWindow();
void HideMessagesWindow();

}  // namespace modMessages
