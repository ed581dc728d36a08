// A box of fields to fill in (texts and switches) over the OK and Cancelar
// row: the editor's "Ir al sector", "Buscar", "Guardar" and "Cargar".
#pragma once
#include <string>

struct FormField {
    const char* label;      // code page 437
    bool toggle;            // a switch, [X] or [ ], changed with the space bar
    std::string text;       // typed, code page 437
    bool on;
    int width;              // of a text field
};

// Opens with the first field focused. A field holding a value when the
// focus comes to it has the value selected: the first character typed
// replaces it; Backspace or an arrow keeps it for editing. Enter (away from
// Cancelar), Alt+O or a click on OK answers true; Esc, Ctrl-C, Alt+C or
// Cancelar false. Tab and the up and down arrows move between the fields
// and buttons.
bool run_form(int x1, int y1, int x2, int y2, const char* title, FormField* fields, int count);
