#pragma once

namespace vaskel {

// On a UTF-8 system, makes Qt's local 8-bit encoding, through which every file name
// and program argument passes to and from the system, keep the bytes of names that
// are not valid UTF-8 (each such byte becomes one of the code points U+DC80..U+DCFF
// and is written back unchanged). Without it such a name turns into replacement
// characters: an input could not be found and an output would be written under
// another name. Call once, right after the application object exists, before any
// other thread starts. Does nothing on a system with another encoding.
void use_round_trip_file_names();

}  // namespace vaskel
