// What the web page writes of a set's text: CSV cells an asset system takes
// as text, HTML that shows as text, and the report's code page 437 letters.
#include <gtest/gtest.h>

#include "register/web/page.h"
#include "register/web/search.h"
#include "register/web/set_page.h"

namespace {

TEST(WebText, CsvCellsThatWouldBeFormulasAreText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Acme", "Acme"},
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a,b", "\"a,b\""},
        {"two\nlines", "\"two\nlines\""},
        {"WD-WCC4", "WD-WCC4"},
        {"", ""},
    };
    for (const auto& [value, cell] : cases) EXPECT_EQ(csv_cell(value), cell) << value;
}

TEST(WebText, HtmlAndUrlEscaping)
{
    EXPECT_EQ(html_escaped("<b>Bold</b> & \"Co\" 'x'"), "&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;Co&quot; &#39;x&#39;");
    EXPECT_EQ(url_escaped("a b/&?=é"), "a%20b%2F%26%3F%3D%C3%A9");
}

TEST(WebText, ReportInCodePage437)
{
    // Box drawing and accents as the PC wrote them; CR LF lines, a page break.
    EXPECT_EQ(report_text("\xda\xc4\xbf Par\xa0metros\r\nm\x82todo\f\xb3\r\n"), "┌─┐ Parámetros\nmétodo\n│\n");
}

}
