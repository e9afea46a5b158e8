#pragma once

#include <QString>

namespace qv {

// Plays a WAVE file through an installed player (paplay, pw-play or aplay, searched on PATH)
// without waiting for it. Returns false, quietly, when the file is missing or no player exists;
// it never blocks the caller for the length of the sound.
bool PlaySoundFile(const QString& path);

// Stops every sound PlaySoundFile started that is still playing (its player is ended).
void StopSound();
// Whether a sound PlaySoundFile started is still playing.
bool SoundPlaying();

} // namespace qv
