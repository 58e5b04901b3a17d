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
        // Markup inside markup.
        {"**bold _and italic_** end", "<b>bold <i>and italic</i></b> end"},
        {"*a **b** c*", "<i>a <b>b</b> c</i>"},
        {"**a `b**` c**", "<b>a <code>b**</code> c</b>"},
        {"[a](u) and [*b*](v)", "<a href=\"u\">a</a> and <a href=\"v\"><i>b</i></a>"},
        {"~~a~~ ~b~", "<s>a</s> ~b~"},
        {"a*b*c and a_b_c", "a<i>b</i>c and a_b_c"},
        {"** and * a*", "** and * a*"},
        {"line one\nline **two**", "line one<br>line <b>two</b>"},
        {"`` `ticks` ``", "<code>`ticks`</code>"},
        {"\\`not code`", "`not code`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inline_markdown::toHtml(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.html)) << c.markdown;
}

// Links inside links, thousands deep: drawn as links to a bounded depth, the rest as typed, without
// running out of stack.
TEST(InlineMarkdown, DeepNestingStopsAtABoundedDepth) {
    const int depth = 20000;
    const QString markdown = QString(depth, u'[') + "a" + QStringLiteral("](u)").repeated(depth);
    const QString html = inline_markdown::toHtml(markdown);
    EXPECT_EQ(html.count("<a href=\"u\">"), inline_markdown::kMaxNesting);
    EXPECT_EQ(html.count("</a>"), inline_markdown::kMaxNesting);
    EXPECT_TRUE(html.endsWith("</a>"));
    EXPECT_EQ(html.count(u'['), depth - inline_markdown::kMaxNesting);
}

}  // namespace
}  // namespace pellora
