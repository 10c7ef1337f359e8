// "ARC.BIN": the broadcast-ephemeris archive, 32 records of 4742 bytes (lock 0), held in
// memory and written through (orb_store_image.h). Every call takes a satellite 1-32;
// other numbers do nothing and return 0.
#pragma once

#include "engine/orb/orb_context.h"

// Writes 32 empty records.
int Orb_Arc_Create(OrbContext& ctx);
// Loads the file; creates it when it does not open or has the wrong size.
int Orb_Arc_Ensure(OrbContext& ctx);
// Empties every ring (oldest and newest index -1).
int Orb_Arc_Reset(OrbContext& ctx);
// Reads record sv into its memory form (cleared first); 0 when it cannot be read. Ring
// indices out of range (a damaged trailer) read as an empty ring.
int Orb_Arc_Read_Sv(OrbContext& ctx, int sv, OrbArchiveRecord* record);
int Orb_Arc_Load_Sv(OrbContext& ctx, int sv, OrbArchiveRecord* record);
// Writes the newest ring entry and the oldest index, newest index, ephemeris time, clock
// terms and IODC, as one write.
int Orb_Arc_Write_Entry(OrbContext& ctx, int sv, const OrbArchiveRecord& record);
int Orb_Arc_Save_Trailer(OrbContext& ctx, int sv, const OrbArchiveRecord& record);
int Orb_Arc_Save_Oldest(OrbContext& ctx, int sv, const OrbArchiveRecord& record);
int Orb_Arc_Save_Last_Fit(OrbContext& ctx, int sv, const OrbArchiveRecord& record);
// Oldest index := newest index, written (nothing when equal).
int Orb_Arc_Keep_Newest(OrbContext& ctx, int sv, OrbArchiveRecord* record);
// Newest ephemeris time and af0, af1, af2.
int Orb_Arc_Read_Clock(OrbContext& ctx, int sv, int32_t* time, double* af0, double* af1, double* af2);
