#include "audio/decoders.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ambiora {

namespace {

constexpr int kMaxChannels = 16;
constexpr int kMaxRate = 768000;

bool starts_with(std::span<const uint8_t> bytes, const char* magic, size_t at = 0) {
  size_t n = std::strlen(magic);
  return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
}

uint32_t le16(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t le32(const uint8_t* p) {
  return le16(p) | le16(p + 2) << 16;
}

// Collects decoded frames, mixing more than two channels down to mono, and refuses to grow past
// kMaxDecodedSamples.
class PcmBuilder {
 public:
  bool start(int channels, int rate) {
    if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > kMaxRate) return false;
    source_channels_ = channels;
    pcm_.channels = channels > 2 ? 1 : channels;
    pcm_.rate = rate;
    return true;
  }
  int source_channels() const { return source_channels_; }
  // Whether this many more source frames fit under the limit; with exact, also sets the
  // capacity (for a decoder that knows the whole length up front).
  bool reserve_frames(size_t frames, bool exact = false) {
    if (frames > kMaxDecodedSamples) return false;
    size_t needed = pcm_.samples.size() + frames * size_t(pcm_.channels);
    if (needed > kMaxDecodedSamples) return false;
    if (exact) pcm_.samples.reserve(needed);
    return true;
  }
  // One frame of source_channels() samples, already scaled to 16 bits.
  void frame(const int32_t* samples) {
    if (source_channels_ <= 2) {
      for (int c = 0; c < source_channels_; ++c) pcm_.samples.push_back(clip(samples[c]));
      return;
    }
    int64_t sum = 0;
    for (int c = 0; c < source_channels_; ++c) sum += samples[c];
    pcm_.samples.push_back(clip(int32_t(sum / source_channels_)));
  }
  std::optional<Pcm> finish() {
    if (pcm_.frames() < 1) return std::nullopt;
    return std::move(pcm_);
  }

 private:
  static int16_t clip(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }
  Pcm pcm_;
  int source_channels_ = 0;
};

// --- WAV ---

struct WavFormat {
  int tag = 0;  // 1 integer PCM, 3 IEEE float
  int channels = 0;
  int rate = 0;
  int bits = 0;
};

std::optional<WavFormat> read_fmt(const uint8_t* p, uint32_t size) {
  if (size < 16) return std::nullopt;
  WavFormat f;
  f.tag = int(le16(p));
  f.channels = int(le16(p + 2));
  f.rate = int(std::min<uint32_t>(le32(p + 4), uint32_t(kMaxRate) + 1));
  f.bits = int(le16(p + 14));
  if (f.tag == 0xFFFE) {  // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID starts with the tag
    if (size < 40) return std::nullopt;
    f.tag = int(le16(p + 24));
  }
  bool integer = f.tag == 1 && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  bool floating = f.tag == 3 && (f.bits == 32 || f.bits == 64);
  if (!integer && !floating) return std::nullopt;
  return f;
}

int32_t wav_sample(const uint8_t* p, const WavFormat& f) {
  if (f.tag == 3) {
    double v;
    if (f.bits == 32) {
      float x;
      std::memcpy(&x, p, 4);
      v = x;
    } else {
      std::memcpy(&v, p, 8);
    }
    if (std::isnan(v)) return 0;
    return int32_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
  }
  switch (f.bits) {
    case 8:
      return (int32_t(p[0]) - 128) * 256;
    case 16:
      return int16_t(le16(p));
    case 24:
      return int16_t(le16(p + 1));
    default:
      return int16_t(le16(p + 2));
  }
}

}  // namespace

std::optional<Pcm> decode_wav(std::span<const uint8_t> bytes) {
  if (!starts_with(bytes, "RIFF") || !starts_with(bytes, "WAVE", 8)) return std::nullopt;
  std::optional<WavFormat> format;
  const uint8_t* data = nullptr;
  size_t data_size = 0;
  size_t pos = 12;
  // Chunks: a four-byte id, a little-endian size, the body padded to an even length. A size
  // that runs past the end is cut to what is there (truncated files still play).
  while (pos + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + pos;
    size_t available = bytes.size() - pos - 8;
    size_t size = std::min<size_t>(le32(chunk + 4), available);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      format = read_fmt(chunk + 8, uint32_t(size));
      if (!format) return std::nullopt;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      data_size = size;
      if (format) break;
    }
    if (size >= available) break;
    pos += 8 + size + (size & 1);
  }
  if (!format || !data) return std::nullopt;

  PcmBuilder out;
  if (!out.start(format->channels, format->rate)) return std::nullopt;
  size_t sample_bytes = size_t(format->bits / 8);
  size_t frame_bytes = sample_bytes * size_t(format->channels);
  size_t frames = data_size / frame_bytes;
  if (!out.reserve_frames(frames, true)) return std::nullopt;
  int32_t frame[kMaxChannels];
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* p = data + i * frame_bytes;
    for (int c = 0; c < format->channels; ++c) frame[c] = wav_sample(p + c * sample_bytes, *format);
    out.frame(frame);
  }
  return out.finish();
}

// --- OGG Vorbis ---

namespace {

struct MemoryReader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

size_t ogg_read(void* ptr, size_t size, size_t count, void* source) {
  auto* r = static_cast<MemoryReader*>(source);
  if (size == 0) return 0;
  size_t items = std::min(count, (r->bytes.size() - r->pos) / size);
  std::memcpy(ptr, r->bytes.data() + r->pos, items * size);
  r->pos += items * size;
  return items;
}

int ogg_seek(void* source, ogg_int64_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(source);
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? int64_t(r->pos)
                 : whence == SEEK_END ? int64_t(r->bytes.size())
                                      : -1;
  if (base < 0 || offset < -base || offset > int64_t(r->bytes.size()) - base) return -1;
  r->pos = size_t(base + offset);
  return 0;
}

long ogg_tell(void* source) {
  return long(static_cast<MemoryReader*>(source)->pos);
}

}  // namespace

std::optional<Pcm> decode_ogg(std::span<const uint8_t> bytes) {
  if (!starts_with(bytes, "OggS")) return std::nullopt;
  MemoryReader reader{bytes};
  ov_callbacks callbacks{ogg_read, ogg_seek, nullptr, ogg_tell};
  OggVorbis_File file;
  if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) return std::nullopt;
  struct Closer {
    OggVorbis_File* f;
    ~Closer() { ov_clear(f); }
  } closer{&file};

  vorbis_info* info = ov_info(&file, -1);
  PcmBuilder out;
  if (!info || !out.start(info->channels, int(std::min<long>(info->rate, kMaxRate + 1))))
    return std::nullopt;
  int channels = info->channels;
  int first_link = -1;
  char buffer[8192];
  for (;;) {
    int link = 0;
    long got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link);
    if (got == OV_HOLE) continue;
    if (got <= 0) break;  // end of stream, or damage: keep what was decoded before it
    if (first_link < 0) first_link = link;
    if (link != first_link) {
      // A chained stream may change its layout; the following links are left out.
      vorbis_info* next = ov_info(&file, link);
      if (!next || next->channels != channels) break;
    }
    size_t frames = size_t(got) / (2 * size_t(channels));
    if (!out.reserve_frames(frames)) return std::nullopt;
    int32_t frame[kMaxChannels];
    for (size_t i = 0; i < frames; ++i) {
      for (int c = 0; c < channels; ++c) {
        int16_t s;
        std::memcpy(&s, buffer + (i * size_t(channels) + size_t(c)) * 2, 2);
        frame[c] = s;
      }
      out.frame(frame);
    }
  }
  return out.finish();
}

// --- FLAC ---

namespace {

struct FlacState {
  MemoryReader reader;
  PcmBuilder out;
  bool started = false;
  bool failed = false;
};

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                        size_t* bytes, void* data) {
  auto* s = static_cast<FlacState*>(data);
  size_t left = s->reader.bytes.size() - s->reader.pos;
  if (left == 0) {
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  size_t n = std::min(*bytes, left);
  std::memcpy(buffer, s->reader.bytes.data() + s->reader.pos, n);
  s->reader.pos += n;
  *bytes = n;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus flac_seek(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                        void* data) {
  auto* s = static_cast<FlacState*>(data);
  if (offset > s->reader.bytes.size()) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  s->reader.pos = size_t(offset);
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                        void* data) {
  *offset = static_cast<FlacState*>(data)->reader.pos;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flac_length(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                            void* data) {
  *length = static_cast<FlacState*>(data)->reader.bytes.size();
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flac_eof(const FLAC__StreamDecoder*, void* data) {
  auto* s = static_cast<FlacState*>(data);
  return s->reader.pos >= s->reader.bytes.size();
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* data) {
  auto* s = static_cast<FlacState*>(data);
  int channels = int(frame->header.channels);
  int bits = int(frame->header.bits_per_sample);
  if (!s->started) {
    if (!s->out.start(channels, int(std::min<uint32_t>(frame->header.sample_rate, kMaxRate + 1))))
      s->failed = true;
    s->started = true;
  }
  // Every frame must keep the layout of the first; bits outside 4..32 are not valid FLAC.
  if (s->failed || channels != s->out.source_channels() || bits < 4 || bits > 32 ||
      !s->out.reserve_frames(frame->header.blocksize)) {
    s->failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  int32_t samples[kMaxChannels];
  for (uint32_t i = 0; i < frame->header.blocksize; ++i) {
    for (int c = 0; c < channels; ++c) {
      int32_t v = buffer[c][i];
      samples[c] = bits >= 16 ? v >> (bits - 16) : int32_t(uint32_t(v) << (16 - bits));
    }
    s->out.frame(samples);
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
  // Lost sync and bad frames are skipped by the decoder; what decodes still plays.
}

}  // namespace

std::optional<Pcm> decode_flac(std::span<const uint8_t> bytes) {
  if (sniff_sound_format(bytes) != SoundFormat::Flac) return std::nullopt;
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (!decoder) return std::nullopt;
  FlacState state;
  state.reader.bytes = bytes;
  std::optional<Pcm> result;
  if (FLAC__stream_decoder_init_stream(decoder, flac_read, flac_seek, flac_tell, flac_length,
                                       flac_eof, flac_write, nullptr, flac_error,
                                       &state) == FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    FLAC__stream_decoder_process_until_end_of_stream(decoder);
    FLAC__stream_decoder_finish(decoder);
    if (!state.failed) result = state.out.finish();
  }
  FLAC__stream_decoder_delete(decoder);
  return result;
}

SoundFormat sniff_sound_format(std::span<const uint8_t> bytes) {
  if (starts_with(bytes, "RIFF") && starts_with(bytes, "WAVE", 8)) return SoundFormat::Wav;
  if (starts_with(bytes, "OggS")) return SoundFormat::Ogg;
  if (starts_with(bytes, "fLaC")) return SoundFormat::Flac;
  // An ID3v2 tag in front of FLAC data: skip it (its size is four 7-bit bytes).
  if (starts_with(bytes, "ID3") && bytes.size() >= 10) {
    size_t tag = 10 + (size_t(bytes[6] & 0x7F) << 21 | size_t(bytes[7] & 0x7F) << 14 |
                       size_t(bytes[8] & 0x7F) << 7 | size_t(bytes[9] & 0x7F));
    if (starts_with(bytes, "fLaC", tag)) return SoundFormat::Flac;
  }
  return SoundFormat::Unknown;
}

std::optional<Pcm> decode_sound(std::span<const uint8_t> bytes) {
  switch (sniff_sound_format(bytes)) {
    case SoundFormat::Wav:
      return decode_wav(bytes);
    case SoundFormat::Ogg:
      return decode_ogg(bytes);
    case SoundFormat::Flac:
      return decode_flac(bytes);
    default:
      return std::nullopt;
  }
}

}  // namespace ambiora
