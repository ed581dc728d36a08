// What the Linux machine learned of its disks' identity, presented through
// the emulated ATA channels, CMOS and ASPI manager.
#pragma once

// Asks every disk once (ATA, NVMe, SCSI pass-through); read-only and bounded.
void linux_identify_disks();
// True when some disk answered a SCSI INQUIRY: SCSIMGR$ then opens.
bool linux_aspi_present();
