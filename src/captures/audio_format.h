// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The audio files the player writes, chosen by their names' extensions.
#include <optional>
#include <string>

namespace vorsel {

enum class AudioFormat { Wav, Flac, Vorbis, Opus, Mp3 };

// "wav", "flac", "ogg", "opus" or "mp3", in any case, with or without the
// dot; none for anything else.
std::optional<AudioFormat> audioFormatForExtension(const std::string& extension);
// By the file name's extension.
std::optional<AudioFormat> audioFormatForPath(const std::string& path);
// "flac": the extension of the format's files.
const char* audioExtension(AudioFormat format);
// "FLAC": the format's name in messages.
const char* audioFormatName(AudioFormat format);
// ".wav, .flac, .ogg, .opus or .mp3", for messages.
std::string audioExtensionList();
// FLAC has a quality (which encoder, and libFLAC's level) and the lossy
// formats a VBR quality; WAV has neither.
bool audioFormatHasQuality(AudioFormat format);
bool audioFormatIsLossless(AudioFormat format);

}  // namespace vorsel
