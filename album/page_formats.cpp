#include "album/page_formats.h"

namespace ombrel {

void buildRedirectPage(PageBuffer& buffer) {
    buffer.clear();
    buffer.append(R"(<%@LANGUAGE="JAVASCRIPT" CODEPAGE="1252"%>)");
    buffer.append("<html><head><title>Untitled Document</title>");
    buffer.append(R"(<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">)");
    buffer.append(R"(<meta HTTP-EQUIV="refresh" CONTENT="0;URL=../index.html">)");
    buffer.append("</head><body>Nothing to see here, redirecting you...<br><br>"
                  R"(<a href="../index.html">Go to index</a></body></html>)");
}

void startIndexPage(PageBuffer& buffer, const IndexHead& head) {
    buffer.clear();
    buffer.append("<html><head><title>");
    buffer.append(head.albumTitle);
    buffer.append(R"(</title></head><body bgcolor=")" + head.backgroundColor + R"(">)");
    buffer.append(R"(<table border="0" align="center" cellpadding="0" cellspacing="3">)");
    if (head.showTitle) {
        // The title cell spans one column more than a row has pictures.
        buffer.append(R"(<tr><td colspan=")" + std::to_string(head.picturesPerRow + 1) +
                      R"(" align="center">)");
        buffer.append(R"(<font face=")" + head.fontFace + R"(" size=")" + head.fontSize +
                      R"(" color=")" + head.textColor + R"(">)" + head.albumTitle + "</font>");
        buffer.append("</td></tr>");
    }
}

void openIndexRow(PageBuffer& buffer) { buffer.append("<tr>"); }

void addPictureCell(PageBuffer& buffer, const std::string& workingStem,
                    const std::string& thumbnailReference) {
    buffer.append("<td>");
    buffer.append(R"(<a href=")" + workingStem + R"(.html"><img src=")" + thumbnailReference +
                  R"(" border="0"></a>)");
    buffer.append("</td>");
}

void closeIndexRow(PageBuffer& buffer) { buffer.append("</tr>"); }

void finishIndexPage(PageBuffer& buffer) {
    buffer.append("</table>");
    buffer.append("</body></html>");
}

void buildPicturePage(PageBuffer& buffer, const PicturePage& page) {
    buffer.clear();
    buffer.append("<html><head><title>");
    buffer.append(page.workingStem);
    buffer.append(R"(</title></head><body bgcolor=")" + page.backgroundColor +
                  R"("><div align="center"><table border=0><tr><td>)");
    buffer.append(R"(<a href="index.html"><img src=")" + page.imageReference +
                  R"(" border="0"></a>)");
    buffer.append(R"(</td></tr><tr><td><div align="center">)");
    buffer.append(R"(<font face=")" + page.fontFace + R"(" size="3" color=")" + page.textColor +
                  R"(">)");
    if (page.previousStem)
        buffer.append(R"(<a href=")" + *page.previousStem + R"(.html">&lt;-</a>)");
    buffer.append(R"( &nbsp; <a href="index.html">Back</a> &nbsp; )");
    if (page.nextStem)
        buffer.append(R"(<a href=")" + *page.nextStem + R"(.html">-&gt;</a>)");
    buffer.append("</font></div></td></tr></table></div></body></html>");
}

} // namespace ombrel
