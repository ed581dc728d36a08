// The certificate as a one-page A4 PDF: cairo draws it, pango lays out the
// text in DejaVu Sans, whose used glyphs cairo embeds.
#include "platform/linux/documents/certificate_pdf.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double page_width = 595.28, page_height = 841.89;    // A4, in points
constexpr double margin = 48;
constexpr double text_width = page_width - 2 * margin;
constexpr double label_width = 130;
constexpr double section_gap = 8;
constexpr double signers_height = 118;
constexpr double signers_top = page_height - margin - signers_height;

// Sizes of the faces at full scale, in points.
constexpr double heading_size = 10.5, line_size = 8.5, fixed_size = line_size, item_size = 7.5;

std::string face(const char* family, double size)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %.2f", family, size);
    return text;
}

// Draws `text` at (x, y), wrapped to `width`, when `draw`; its height
// either way. Text that is not valid UTF-8 is repaired rather than dropped.
double put_text(cairo_t* cr, double x, double y, double width, const std::string& text, const std::string& font,
                bool draw = true, double* used_width = nullptr)
{
    gchar* valid = g_utf8_make_valid(text.c_str(), gssize(text.size()));
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* description = pango_font_description_from_string(font.c_str());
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
    if (used_width) *used_width = double(w) / PANGO_SCALE;
    return double(h) / PANGO_SCALE;
}

void rule(cairo_t* cr, double x, double y, double width)
{
    cairo_set_line_width(cr, 0.6);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + width, y);
    cairo_stroke(cr);
}

struct Tone {
    double r, g, b;
};

Tone tone_colour(VerdictTone t)
{
    switch (t) {
    case tone_good: return {0.05, 0.45, 0.15};
    case tone_partial: return {0.72, 0.42, 0.0};
    default: return {0.75, 0.08, 0.08};
    }
}

// The boxed verdict and the words beside it, from y; where it ends.
double put_verdict(cairo_t* cr, double y, const Certificate& c, double scale, bool draw)
{
    if (c.verdict.empty()) return y;
    Tone t = tone_colour(c.verdict_tone);
    std::string word_face = face("DejaVu Sans Bold", 22 * scale);
    double word_width = 0;
    double word_height = put_text(cr, 0, 0, text_width, c.verdict, word_face, false, &word_width);
    constexpr double pad = 7;
    double box_width = word_width + 2 * pad;
    double detail_x = margin + box_width + 12;
    std::string detail_face = face("DejaVu Sans", 9.5 * scale);
    double detail_height = put_text(cr, 0, 0, margin + text_width - detail_x, c.verdict_detail, detail_face, false);
    double height = std::max(word_height + 2 * pad, detail_height);
    if (draw) {
        cairo_set_source_rgb(cr, t.r, t.g, t.b);
        cairo_set_line_width(cr, 2.2);
        cairo_rectangle(cr, margin, y, box_width, word_height + 2 * pad);
        cairo_stroke(cr);
        put_text(cr, margin + pad, y + pad, word_width + 1, c.verdict, word_face);
        put_text(cr, detail_x, y + (word_height + 2 * pad - detail_height) / 2, margin + text_width - detail_x,
                 c.verdict_detail, detail_face);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    return y + height;
}

// The heading and the labelled lines from y; where they end.
double put_lines(cairo_t* cr, double y, const CertificateSection& s, double scale, bool draw)
{
    if (!s.heading.empty()) {
        y += put_text(cr, margin, y, text_width, s.heading, face("DejaVu Sans Bold", heading_size * scale), draw);
        if (draw) rule(cr, margin, y + 1, text_width);
        y += 3;
    }
    std::string label_face = face("DejaVu Sans", line_size * scale);
    std::string fixed_face = face("DejaVu Sans Mono", fixed_size * scale);
    for (const CertificateLine& line : s.lines) {
        // A hash set at the size of the other values keeps to one line: below
        // its label, across the page, where beside it there is no room.
        double wide = 0;
        if (line.fixed_width) put_text(cr, 0, 0, text_width, line.value, fixed_face, false, &wide);
        if (wide > text_width - label_width) {
            y += put_text(cr, margin, y, text_width, line.label, label_face, draw);
            y += put_text(cr, margin, y, text_width, line.value, fixed_face, draw);
            continue;
        }
        double left = put_text(cr, margin, y, label_width - 6, line.label, label_face, draw);
        double right = put_text(cr, margin + label_width, y, text_width - label_width, line.value,
                                line.fixed_width ? fixed_face : label_face, draw);
        y += std::max(left, right);
    }
    return y;
}

// The first `shown` items, comma-separated, and how many of `total` are left.
std::string items_text(const std::vector<std::string>& items, size_t shown, uint64_t total)
{
    std::string text;
    for (size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + items[i];
    if (total > shown) text += (shown ? ", and " : "and ") + std::to_string(total - shown) + " more";
    return text;
}

// The list as one paragraph, comma-separated, within `room` points of
// height: as many items as fit, then how many did not; where it ends.
double put_items(cairo_t* cr, double y, double room, const CertificateSection& s, double scale, bool draw)
{
    if (s.items.empty() && s.items_total == 0) return y;
    std::string item_face = face("DejaVu Sans Mono", item_size * scale);
    uint64_t total = std::max<uint64_t>(s.items_total, s.items.size());
    // The most items whose paragraph fits; the count of the rest always shows.
    size_t low = 0, high = s.items.size();
    while (low < high) {
        size_t mid = (low + high + 1) / 2;
        if (put_text(cr, 0, 0, text_width, items_text(s.items, mid, total), item_face, false) <= room - 2) low = mid;
        else high = mid - 1;
    }
    y += 2;
    return y + put_text(cr, margin, y, text_width, items_text(s.items, low, total), item_face, draw);
}

// Name, signature and date lines for each signer, side by side.
void draw_signers(cairo_t* cr, double y, const std::vector<std::string>& signers)
{
    if (signers.empty()) return;
    constexpr double gap = 24;
    double width = (text_width - gap * double(signers.size() - 1)) / double(signers.size());
    for (size_t i = 0; i < signers.size(); ++i) {
        double x = margin + double(i) * (width + gap);
        double at = y + put_text(cr, x, y, width, signers[i], "DejaVu Sans Bold 10") + 18;
        for (const char* field : {"Name", "Signature", "Date"}) {
            rule(cr, x, at, width);
            put_text(cr, x, at + 1, width, field, "DejaVu Sans 7");
            at += 27;
        }
    }
}

// Title, verdict and sections at `scale`; where the lines end. Lists take
// the room the sections after them leave above the signature boxes.
double lay_out(cairo_t* cr, const Certificate& c, double scale, bool draw)
{
    double y = margin;
    y += put_text(cr, margin, y, text_width, c.title, face("DejaVu Sans Bold", 17 * scale), draw) + 8 * scale;
    y = put_verdict(cr, y, c, scale, draw) + 10 * scale;
    double lines_end = y;
    for (size_t i = 0; i < c.sections.size(); ++i) {
        y = put_lines(cr, y, c.sections[i], scale, draw);
        double after = 0;
        for (size_t j = i + 1; j < c.sections.size(); ++j)
            after += put_lines(cr, 0, c.sections[j], scale, false) + section_gap * scale;
        double room = signers_top - section_gap - after - y;
        y = put_items(cr, y, draw ? room : 0, c.sections[i], scale, draw);
        lines_end = y;
        y += section_gap * scale;
    }
    return lines_end;
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}

std::string certificate_pdf(const Certificate& c)
{
    std::string pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &pdf, page_width, page_height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, c.title.c_str());
    if (!c.id.empty()) {
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, ("Certificate id " + c.id).c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_KEYWORDS, c.id.c_str());
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);

    // The largest scale at which the lines (the lists aside) end above the
    // signature boxes.
    double scale = 1.0;
    while (scale > 0.5 && lay_out(cr, c, scale, false) > signers_top - section_gap) scale -= 0.05;
    lay_out(cr, c, scale, true);
    // The signature boxes and the footer keep their place at the foot of the page.
    draw_signers(cr, signers_top, c.signers);
    // A footer of more lines (a signed page's) runs on into the margin below.
    put_text(cr, margin, page_height - margin - 8, text_width, c.footer, "DejaVu Sans 7");

    cairo_show_page(cr);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? pdf : std::string();
}
