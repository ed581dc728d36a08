// Saving on the boot image: a save that keeps nothing is said so, in a box
// of its own after the error box, and is not counted as kept.
#include <string>

#include "report_fixture.h"

namespace {

class BootSave : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        disk = add_drive(0, 1000000, 16, 63);
        session.method_end = method_completed;
    }
    DriveRecord disk{};
};

TEST_F(BootSave, WhatWasNotKeptIsToldAfterTheErrorBox)
{
    struct Case {
        const char* name;
        SaveMedium medium;
        bool directory_locked;      // the report cannot be created
        bool certificate_fails;
        bool error_box;             // "Error Message" comes first
        const char* first, *second; // the notice; nullptr: none, the save is kept
    } cases[] = {
        {"stick, saved", save_on_stick, false, false, false, nullptr, nullptr},
        {"stick, report refused", save_on_stick, true, false, true,
         "No se guardaron el informe ni el certificado.", "Falló la escritura en la memoria USB."},
        {"stick, certificate refused", save_on_stick, false, true, true,
         "El informe se guardó, pero el certificado no.", "Falló la escritura en la memoria USB."},
        {"write-protected stick", save_read_only, true, false, true,
         "No se guardaron el informe ni el certificado.", "La memoria USB está protegida contra escritura."},
        {"CD, written to memory", save_nowhere, false, false, false,
         "Nada se guarda: no hay memoria USB donde escribir.", "El informe y el certificado se pierden al apagar."},
        {"stick without its FAT partition", save_no_fat, false, false, false,
         "Nada se guarda: no se halló la partición FAT.", "El informe y el certificado se pierden al apagar."},
        {"CD, refused", save_nowhere, true, false, true,
         "Nada se guarda: no hay memoria USB donde escribir.", "El informe y el certificado se pierden al apagar."},
        {"not the boot image, refused", save_beside_program, true, false, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        sim.save_medium = c.medium;
        if (c.directory_locked) sim.unwritable_dirs.insert("C:\\TOOLS\\");
        sim.documents_fail = c.certificate_fails;
        answer(keys::enter);                    // save it
        if (c.error_box) answer(keys::enter);   // the error box, as specified

        if (!c.first) {
            EXPECT_EQ(write_session_report(disk, disk, "wipe"), !c.error_box) << c.name;
            EXPECT_TRUE(sim.input.empty()) << c.name;
            continue;
        }
        // The notice stays up, unanswered.
        EXPECT_THROW(write_session_report(disk, disk, "wipe"), SimStalled) << c.name;
        std::string screen = sim_screen();
        EXPECT_NE(screen.find("Aviso"), std::string::npos) << c.name << "\n" << screen;
        EXPECT_NE(screen.find(c.first), std::string::npos) << c.name << "\n" << screen;
        EXPECT_NE(screen.find(c.second), std::string::npos) << c.name << "\n" << screen;
        EXPECT_EQ(screen.find("Error Message"), std::string::npos) << c.name << ": the error box came after the notice";

        // Answered, the save counts as not kept.
        SetUp();
        sim.save_medium = c.medium;
        if (c.directory_locked) sim.unwritable_dirs.insert("C:\\TOOLS\\");
        sim.documents_fail = c.certificate_fails;
        answer(keys::enter);
        if (c.error_box) answer(keys::enter);
        answer(keys::enter);
        EXPECT_FALSE(write_session_report(disk, disk, "wipe")) << c.name;
        EXPECT_TRUE(sim.input.empty()) << c.name;
        // The end screen counts the report its box said was kept.
        EXPECT_EQ(last_report_kept_alone(), c.certificate_fails && c.medium == save_on_stick) << c.name;
    }
}

TEST_F(BootSave, DecliningKeepsNothingAndSaysNothingMore)
{
    sim.save_medium = save_nowhere;
    answer(keys::esc);
    EXPECT_FALSE(write_session_report(disk, disk, "wipe"));
    EXPECT_TRUE(sim.input.empty());
}

}
