#pragma once

#include <QString>

// The unload utility's serial engine.
namespace modRS232 {

void ComPortSend(const QString& line);

}  // namespace modRS232
