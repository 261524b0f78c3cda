#pragma once

class QWidget;

namespace testenv {

// The tallest run of blank pixel rows between the first and the last row that the widget
// draws anything on, as the user sees it: about a line's height where a blank line stands
// between two lines of text, less between the lines of one paragraph.
int TallestBlankBetweenLines(QWidget& widget);

}  // namespace testenv
