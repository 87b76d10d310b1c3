// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/ogg_loop_tags.h"

#include <cstring>
#include <vector>

#include "captures/ogg_library.h"

namespace vorsel {

namespace {

// An Ogg page: a 27-byte header (the flags at 5, the granule position at 6,
// the stream's serial number at 14, the page's number at 18, its checksum at
// 22, the count of lacing values at 26), the lacing values, the body.
constexpr size_t kPageHeaderBytes = 27;

uint32_t le32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// The page at `at` in the file, whole; false where there is none.
bool readPage(OutputFile& file, uint64_t at, std::vector<uint8_t>& page) {
  page.resize(kPageHeaderBytes);
  if (at + kPageHeaderBytes > file.size() || !file.readAt(at, page.data(), kPageHeaderBytes) ||
      std::memcmp(page.data(), "OggS", 4) != 0 || page[4] != 0)
    return false;
  const size_t segments = page[26];
  page.resize(kPageHeaderBytes + segments);
  if (!file.readAt(at + kPageHeaderBytes, page.data() + kPageHeaderBytes, segments)) return false;
  size_t body = 0;
  for (size_t i = 0; i < segments; ++i) body += page[kPageHeaderBytes + i];
  page.resize(kPageHeaderBytes + segments + body);
  return at + page.size() <= file.size() &&
         file.readAt(at + kPageHeaderBytes + segments, page.data() + kPageHeaderBytes + segments, body);
}

ogg_page viewOf(std::vector<uint8_t>& page) {
  const long header = long(kPageHeaderBytes + page[26]);
  return ogg_page{page.data(), header, page.data() + header, long(page.size()) - header};
}

// The first packet says the codec, and so how many header packets there are
// and how the comment packet begins: 0 where it is neither Vorbis nor Opus.
struct Codec {
  size_t header_packets;
  const char* comment_magic;
  size_t comment_magic_bytes;
};

Codec codecOf(const std::vector<uint8_t>& first) {
  const auto starts = [&first](const char* magic, size_t n) {
    return first.size() >= n && std::memcmp(first.data(), magic, n) == 0;
  };
  if (starts("\x01vorbis", 7)) return {3, "\x03vorbis", 7};
  if (starts("OpusHead", 8)) return {2, "OpusTags", 8};
  return {0, nullptr, 0};
}

// The comment packet with the comments added after its last one (before a
// Vorbis packet's framing bit, or an Opus packet's binary data); false when
// it is not one.
bool addComments(std::vector<uint8_t>& packet, const Codec& codec, const std::vector<std::string>& comments) {
  if (packet.size() < codec.comment_magic_bytes ||
      std::memcmp(packet.data(), codec.comment_magic, codec.comment_magic_bytes) != 0)
    return false;
  size_t at = codec.comment_magic_bytes;
  if (at + 4 > packet.size()) return false;
  at += 4 + le32(packet.data() + at);  // the vendor
  if (at + 4 > packet.size()) return false;
  const size_t count_at = at;
  const uint32_t count = le32(packet.data() + at);
  at += 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 4 > packet.size() || le32(packet.data() + at) > packet.size() - at - 4) return false;
    at += 4 + le32(packet.data() + at);
  }
  std::vector<uint8_t> added;
  for (const std::string& text : comments) {
    uint8_t length[4];
    put32(length, uint32_t(text.size()));
    added.insert(added.end(), length, length + 4);
    added.insert(added.end(), text.begin(), text.end());
  }
  packet.insert(packet.begin() + std::ptrdiff_t(at), added.begin(), added.end());
  put32(packet.data() + count_at, count + uint32_t(comments.size()));
  return true;
}

class Stream {
 public:
  explicit Stream(int serial) { ogg::ogg_stream_init(&state_, serial); }
  ~Stream() { ogg::ogg_stream_clear(&state_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ogg_stream_state* get() { return &state_; }

 private:
  ogg_stream_state state_;
};

}  // namespace

bool tagOggLoop(OutputFile& file, uint64_t loop_start, uint64_t loop_length, std::string& error) {
  if (!ogg::available()) return true;
  // The header packets, from the first pages, which must hold nothing else.
  std::vector<uint8_t> page;
  if (!readPage(file, 0, page)) return true;
  const uint32_t serial = le32(page.data() + 14);
  std::vector<std::vector<uint8_t>> packets;
  Codec codec{0, nullptr, 0};
  uint64_t headers_end = 0;
  uint32_t header_pages = 0;
  {
    Stream in{int(serial)};
    while (codec.header_packets == 0 || packets.size() < codec.header_packets) {
      if (header_pages > 0 && !readPage(file, headers_end, page)) return true;
      ogg_page view = viewOf(page);
      if (le32(page.data() + 14) != serial || ogg::ogg_stream_pagein(in.get(), &view) != 0) return true;
      ++header_pages;
      headers_end += page.size();
      for (ogg_packet packet; ogg::ogg_stream_packetout(in.get(), &packet) == 1;) {
        packets.emplace_back(packet.packet, packet.packet + packet.bytes);
        if (packets.size() == 1 && (codec = codecOf(packets[0])).header_packets == 0) return true;
      }
    }
    // The last header page ends with the last header packet: the audio
    // begins on a page of its own.
    const size_t segments = page[26];
    if (packets.size() != codec.header_packets || segments == 0 || page[kPageHeaderBytes + segments - 1] == 255)
      return true;
  }
  if (!addComments(packets[1], codec,
                   {"LOOPSTART=" + std::to_string(loop_start), "LOOPLENGTH=" + std::to_string(loop_length)}))
    return true;

  // The audio pages: where each is, before anything is moved.
  struct Place {
    uint64_t at;
    size_t bytes;
  };
  std::vector<Place> audio;
  for (uint64_t at = headers_end; at < file.size();) {
    if (!readPage(file, at, page) || le32(page.data() + 14) != serial) return true;
    audio.push_back({at, page.size()});
    at += page.size();
  }

  // The headers paged again as the encoder paged them: the first packet on a
  // page of its own, the others together on the next pages.
  std::vector<uint8_t> headers;
  uint32_t new_header_pages = 0;
  {
    Stream out{int(serial)};
    const auto flush = [&] {
      for (ogg_page view; ogg::ogg_stream_flush(out.get(), &view) != 0; ++new_header_pages) {
        headers.insert(headers.end(), view.header, view.header + view.header_len);
        headers.insert(headers.end(), view.body, view.body + view.body_len);
      }
    };
    for (size_t i = 0; i < packets.size(); ++i) {
      ogg_packet packet{packets[i].data(), long(packets[i].size()), i == 0, 0, 0, ogg_int64_t(i)};
      ogg::ogg_stream_packetin(out.get(), &packet);
      if (i == 0) flush();
    }
    flush();
  }
  if (headers.size() <= headers_end) return true;  // the comments only add

  // Moved from the last page back, so that nothing is read after it was
  // overwritten; renumbered when the headers take more pages than before.
  const uint64_t grown = headers.size() - headers_end;
  const uint32_t renumbered = new_header_pages - header_pages;
  file.write(std::vector<uint8_t>(size_t(grown)).data(), size_t(grown));
  for (auto place = audio.rbegin(); place != audio.rend(); ++place) {
    page.resize(place->bytes);
    if (!file.readAt(place->at, page.data(), page.size()))
      return error = file.failed() ? file.failureText() : file.target() + ": cannot read back the Ogg pages", false;
    if (renumbered != 0) {
      put32(page.data() + 18, le32(page.data() + 18) + renumbered);
      ogg_page view = viewOf(page);
      ogg::ogg_page_checksum_set(&view);
    }
    file.writeAt(place->at + grown, page.data(), page.size());
  }
  file.writeAt(0, headers.data(), headers.size());
  if (file.failed()) return error = file.failureText(), false;
  return true;
}

}  // namespace vorsel
