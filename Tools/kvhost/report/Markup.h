// Text fit for HTML and XML, content and attribute values alike: one table of
// the characters that markup gives a meaning, with their references in each.
#pragma once

#include <string>

namespace kvhost {

// Text fit for HTML content and attribute values: & < > " ' as references,
// ill-formed UTF-8 as U+FFFD, and every control character written as an
// escape (\u001b, \t), as the trace writes it. With `lineFeeds` the line
// feeds stay, for text shown as the user reads it; else they are "\n" too.
std::string HtmlEscape(const std::string& utf8, bool lineFeeds);
// The same appended to `out`, for a page written in one piece.
void AppendHtml(const std::string& utf8, bool lineFeeds, std::string* out);
// Text fit for XML content and attribute values: characters XML cannot hold
// become U+FFFD, DEL and the C1 controls character references.
std::string XmlEscape(const std::string& utf8);

}  // namespace kvhost
