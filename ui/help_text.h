#pragma once

#include <QString>

namespace ui {

/// Number of full-width characters in one line of the instructions view; the
/// horizontal rules are this long and the text is laid out for it.
inline constexpr int kHelpColumns = 27;

/// The instructions text: items separated by line breaks, paragraphs indented
/// by two full-width spaces. A single full-width space inside a paragraph
/// falls at the end of a 27-column line and moves the rest to the next line.
QString HelpText();

/// The text of the about message. Its lines are separated by LF CR.
QString AboutText();

/// The one-line credit at the foot of the home page: the author and the month
/// the program was made.
QString CreditsText();

} // namespace ui
