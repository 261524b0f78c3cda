#pragma once

class QCheckBox;

// A check box's value as the settings store it: 0 clear, 1 checked, 2 greyed
// (Qt numbers the last two the other way round).
namespace platform {

int CheckBoxValue(const QCheckBox& box);
// Any value other than 1 or 2 clears the box.
void SetCheckBoxValue(QCheckBox& box, int value);

}  // namespace platform
