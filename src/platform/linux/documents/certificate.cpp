// The certificate as a one-page A4 PDF: cairo draws it, pango lays out the
// text in DejaVu Sans, whose used glyphs cairo embeds.
#include "platform/certificate.h"

#include <cairo-pdf.h>
#include <fcntl.h>
#include <pango/pangocairo.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/dos/durable_file.h"

namespace {

constexpr double page_width = 595.28, page_height = 841.89;    // A4, in points
constexpr double margin = 56;
constexpr double text_width = page_width - 2 * margin;
constexpr double label_width = 150;

constexpr double signers_top = page_height - margin - 130;
constexpr double item_width = 104;      // a 20-digit sector number and a gap
constexpr const char* item_font = "DejaVu Sans Mono 8";

// Draws `text` at (x, y), wrapped to `width`, when `draw`; its height
// either way. Text that is not valid UTF-8 is repaired rather than dropped.
double put_text(cairo_t* cr, double x, double y, double width, const std::string& text, const char* font,
                bool draw = true)
{
    gchar* valid = g_utf8_make_valid(text.c_str(), gssize(text.size()));
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_width(layout, int(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, valid, -1);
    if (draw) {
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    }
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    g_object_unref(layout);
    g_free(valid);
    return double(h) / PANGO_SCALE;
}

void rule(cairo_t* cr, double x, double y, double width)
{
    cairo_set_line_width(cr, 0.6);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + width, y);
    cairo_stroke(cr);
}

// The heading and the labelled lines from y; where they end.
double put_lines(cairo_t* cr, double y, const CertificateSection& s, bool draw)
{
    if (!s.heading.empty()) {
        y += put_text(cr, margin, y, text_width, s.heading, "DejaVu Sans Bold 11", draw);
        if (draw) rule(cr, margin, y + 1, text_width);
        y += 4;
    }
    for (const CertificateLine& line : s.lines) {
        double left = put_text(cr, margin, y, label_width - 6, line.label, "DejaVu Sans 9", draw);
        double right = put_text(cr, margin + label_width, y, text_width - label_width, line.value, "DejaVu Sans 9", draw);
        y += left > right ? left : right;
    }
    return y;
}

// The list in columns, within `room` points of height: the items that
// fit, and a line for those that did not; where it ends.
double put_items(cairo_t* cr, double y, double room, const CertificateSection& s)
{
    if (s.items.empty()) return y;
    double row = put_text(cr, 0, 0, item_width, "0", item_font, false);
    size_t columns = size_t(text_width / item_width);
    long rows = long((room - 4) / row);
    size_t fit = rows > 0 ? size_t(rows) * columns : 0;
    uint64_t total = s.items_total > s.items.size() ? s.items_total : s.items.size();
    size_t shown = s.items.size();
    if (shown > fit || total > shown) {
        // One row goes to the line that counts the rest.
        size_t room_for = rows > 1 ? size_t(rows - 1) * columns : 0;
        if (shown > room_for) shown = room_for;
    }
    y += 2;
    for (size_t i = 0; i < shown; ++i)
        put_text(cr, margin + double(i % columns) * item_width, y + double(i / columns) * row, item_width,
                 s.items[i], item_font);
    y += double((shown + columns - 1) / columns) * row;
    if (total > shown) y += put_text(cr, margin, y, text_width, "and " + std::to_string(total - shown) + " more", item_font);
    return y;
}

// Name, signature and date lines for each signer, side by side.
void draw_signers(cairo_t* cr, double y, const std::vector<std::string>& signers)
{
    if (signers.empty()) return;
    constexpr double gap = 24;
    double width = (text_width - gap * double(signers.size() - 1)) / double(signers.size());
    for (size_t i = 0; i < signers.size(); ++i) {
        double x = margin + double(i) * (width + gap);
        double at = y + put_text(cr, x, y, width, signers[i], "DejaVu Sans Bold 10") + 20;
        for (const char* field : {"Name", "Signature", "Date"}) {
            rule(cr, x, at, width);
            put_text(cr, x, at + 1, width, field, "DejaVu Sans 7");
            at += 30;
        }
    }
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The PDF in memory; empty when cairo failed.
std::string render(const Certificate& c)
{
    std::string pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &pdf, page_width, page_height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, c.title.c_str());
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);

    double y = margin;
    y += put_text(cr, margin, y, text_width, c.title, "DejaVu Sans Bold 18") + 14;
    constexpr double section_gap = 10;
    for (size_t i = 0; i < c.sections.size(); ++i) {
        y = put_lines(cr, y, c.sections[i], true);
        // A list takes the room the sections after it leave above the signatures.
        double after = 0;
        for (size_t j = i + 1; j < c.sections.size(); ++j)
            after += put_lines(cr, 0, c.sections[j], false) + section_gap;
        y = put_items(cr, y, signers_top - section_gap - after - y, c.sections[i]) + section_gap;
    }
    // The signature boxes and the footer keep their place at the foot of the page.
    draw_signers(cr, signers_top, c.signers);
    put_text(cr, margin, page_height - margin - 10, text_width, c.footer, "DejaVu Sans 7");

    cairo_show_page(cr);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? pdf : std::string();
}

bool write_all(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// `path` with -n before its extension, for n from 2.
std::string numbered(const std::string& path, int n)
{
    if (n == 1) return path;
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

// Gives the temporary file a free name of the series, never replacing a
// file; false when none could be taken.
bool put_in_place(const std::string& temporary, const std::string& path, std::string& placed)
{
    for (int n = 1; n <= 999; ++n) {
        std::string name = numbered(path, n);
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            placed = name;
            return true;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL) return false;
        // A file system that cannot rename without replacing still links without.
        if (link(temporary.c_str(), name.c_str()) == 0) {
            unlink(temporary.c_str());
            placed = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

}

std::string write_certificate(const Certificate& c, const std::string& path)
{
    std::string pdf = render(c);
    if (pdf.empty()) return {};

    // Beside the certificate, so that putting it in place stays within one file system.
    std::string temporary = path + ".XXXXXX.tmp";
    int fd = mkostemps(temporary.data(), 4, O_CLOEXEC);
    if (fd < 0) return {};
    bool ok = fchmod(fd, 0644) == 0 && write_all(fd, pdf) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    std::string placed;
    if (!ok || !put_in_place(temporary, path, placed)) {
        unlink(temporary.c_str());
        return {};
    }
    if (!sync_directory(directory_of(placed))) return {};
    return placed;
}
