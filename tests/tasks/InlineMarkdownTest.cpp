// The AI's summaries and notes: inline Markdown becomes rich text, everything else stays the
// characters it is.
#include "tasks/InlineMarkdown.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(InlineMarkdown, RendersInlineMarkupAndNothingElse) {
    struct Case {
        const char* markdown;
        const char* html;
    };
    const Case cases[] = {
        {"Moved **12** files", "Moved <b>12</b> files"},
        {"__strong__ and _emphasis_ and *too*", "<b>strong</b> and <i>emphasis</i> and <i>too</i>"},
        {"~~gone~~", "<s>gone</s>"},
        {"Run `ls **not bold**`", "Run <code>ls **not bold**</code>"},
        {"``a ` tick``", "<code>a ` tick</code>"},
        {"See [the **docs**](https://example.com/a_(b))", "See <a href=\"https://example.com/a_(b)\">the <b>docs</b></a>"},
        {"[x](https://e.com/?a=1&b=\"2\")", "<a href=\"https://e.com/?a=1&amp;b=&quot;2&quot;\">x</a>"},
        // Not markup: kept as typed, HTML included.
        {"<b>raw</b> & <script>", "&lt;b&gt;raw&lt;/b&gt; &amp; &lt;script&gt;"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"snake_case_name", "snake_case_name"},
        {"\\*literal\\*", "*literal*"},
        {"# Heading\n- item", "# Heading<br>- item"},
        {"**unclosed", "**unclosed"},
        {"[no link] (here)", "[no link] (here)"},
        {"`unclosed code", "`unclosed code"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inline_markdown::toHtml(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.html)) << c.markdown;
}

}  // namespace
}  // namespace pellora
