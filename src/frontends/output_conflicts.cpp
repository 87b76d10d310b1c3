// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/output_conflicts.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "captures/output_file.h"
#include "captures/stems.h"
#include "machine/dos_files.h"

namespace vorsel {

namespace {

// A file as the file system knows it, and the directory its name is in.
struct Identity {
  bool exists = false, dir_known = false;
  dev_t dev = 0, dir_dev = 0;
  ino_t ino = 0, dir_ino = 0;
  std::string name;
};

Identity identityOf(const std::string& path, bool follow_links) {
  Identity id;
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  id.name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) id.dir_known = true, id.dir_dev = st.st_dev, id.dir_ino = st.st_ino;
  if ((follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0)
    id.exists = true, id.dev = st.st_dev, id.ino = st.st_ino;
  return id;
}

bool sameDirectory(const Identity& a, const Identity& b) {
  return a.dir_known && b.dir_known && a.dir_dev == b.dir_dev && a.dir_ino == b.dir_ino;
}

// A file of its own (any file for an input) or a name in the same
// directory (without regard to case for an input).
bool same(const Identity& a, const Identity& b, bool ignore_case) {
  if (a.exists && b.exists && a.dev == b.dev && a.ino == b.ino) return true;
  if (!sameDirectory(a, b)) return false;
  return ignore_case ? strcasecmp(a.name.c_str(), b.name.c_str()) == 0 : a.name == b.name;
}

// channel-NN.wav or beep.wav (with the stems' extension): the names the
// stems take.
bool isStemName(const std::string& name, const std::string& extension) {
  const std::string suffix = "." + extension;
  if (strcasecmp(name.c_str(), ("beep" + suffix).c_str()) == 0) return true;
  return name.size() == 10 + suffix.size() && strncasecmp(name.c_str(), "channel-", 8) == 0 &&
         std::isdigit((unsigned char)name[8]) && std::isdigit((unsigned char)name[9]) &&
         strcasecmp(name.c_str() + 10, suffix.c_str()) == 0;
}

struct NamedFile {
  std::string role;  // how the user named it: "--wav out.wav"
  std::string path;
  std::vector<Identity> identities;  // an input's: as named and where its links lead
};

// The song as the program will find it: the command tail as a DOS name.
std::string songPath(const std::string& command_tail) {
  const size_t start = command_tail.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  std::string name = command_tail.substr(start);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  std::string host;
  DosFiles dos;
  return dos.resolveDosName(name, host) == dos::kOk ? host : "";
}

NamedFile input(const std::string& role, const std::string& path) {
  NamedFile f{role + " " + path, path, {identityOf(path, true)}};
  // And where a link leads, by the name it has there.
  if (std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free); real)
    f.identities.push_back(identityOf(real.get(), true));
  return f;
}

// A file that the stems write: channel-NN.wav or beep.wav in their directory.
bool isStemFile(const Identity& file, const Identity& stems_dir, const std::string& extension) {
  return stems_dir.exists && file.dir_known && file.dir_dev == stems_dir.dev && file.dir_ino == stems_dir.ino &&
         isStemName(file.name, extension);
}

const NamedFile* sameAsAny(const Identity& file, const std::vector<NamedFile>& others, bool ignore_case) {
  for (const NamedFile& other : others)
    for (const Identity& id : other.identities)
      if (same(file, id, ignore_case)) return &other;
  return nullptr;
}

}  // namespace

std::string outputConflict(const Options& o, const std::vector<ScriptEvent>& events) {
  std::vector<NamedFile> inputs;
  if (!o.script_path.empty()) inputs.push_back(input("the script", o.script_path));
  if (const std::string song = songPath(o.command_tail); !song.empty()) inputs.push_back(input("the song", song));

  // The command line's outputs must all differ; a script may write one
  // capture again and again, each replacing the last.
  std::vector<NamedFile> outputs;
  for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--io-log", o.io_log_path},
                                     {o.audio_option.c_str(), o.audio_path},
                                     {"--screenshot", o.screenshot_path},
                                     {"--vgm", o.vgm_path},
                                     {"--dro", o.dro_path},
                                     {"--midi", o.midi_path}})
    if (!path.empty()) outputs.push_back({std::string(option) + " " + path, path, {identityOf(path, false)}});
  const size_t command_line_outputs = outputs.size();
  for (const ScriptEvent& e : events)
    if (e.kind == ScriptEvent::Kind::Screenshot || e.kind == ScriptEvent::Kind::TextDump)
      outputs.push_back({std::string("the script's ") +
                             (e.kind == ScriptEvent::Kind::Screenshot ? "screenshot " : "textdump ") + e.path,
                         e.path,
                         {identityOf(e.path, false)}});

  Identity stems;
  const std::string stem_extension = audioExtension(o.stems.format);
  if (!o.stems_dir.empty()) {
    const std::string role = "--stems " + o.stems_dir;
    struct stat st;
    if (lstat(o.stems_dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return role + (S_ISLNK(st.st_mode) ? ": is a symbolic link; an output never writes through a link"
                                         : ": is not a directory");
    stems = identityOf(o.stems_dir, true);
    for (const NamedFile& in : inputs)
      for (const Identity& id : in.identities)
        if (isStemFile(id, stems, stem_extension)) return role + " would replace " + in.role + "; an output never replaces an input";
    // Every name a stem may take must be free for a file, checked now rather
    // than after the rendering.
    if (stems.exists) {
      std::vector<std::string> names;
      for (int c = 1; c <= StemRecorder::kMaxChannels; ++c)
        names.push_back(StemRecorder::channelFileName(c, o.stems.format));
      names.push_back("beep." + stem_extension);
      for (const std::string& name : names) {
        const std::string path = o.stems_dir + "/" + name;
        if (std::string why = unsuitableOutputReason(path); !why.empty()) return role + ": " + path + ": " + why;
      }
    }
    // The directory's own name must not be another output's.
    if (const NamedFile* out = sameAsAny(identityOf(o.stems_dir, false), outputs, false))
      return out->role + " and " + role + " name the same file";
  }

  for (size_t i = 0; i < outputs.size(); ++i) {
    const NamedFile& out = outputs[i];
    const Identity& id = out.identities[0];
    if (std::string why = unsuitableOutputReason(out.path); !why.empty()) return out.role + ": " + why;
    if (const NamedFile* in = sameAsAny(id, inputs, true))
      return out.role + " would replace " + in->role + "; an output never replaces an input";
    for (size_t j = 0; j < std::min(i, command_line_outputs); ++j)
      if (same(id, outputs[j].identities[0], false)) return outputs[j].role + " and " + out.role + " name the same file";
    if (isStemFile(id, stems, stem_extension)) return out.role + " names a file that --stems " + o.stems_dir + " writes";
  }
  return "";
}

}  // namespace vorsel
