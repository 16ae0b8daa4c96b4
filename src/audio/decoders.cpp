/*
 * Turns WAV, Ogg Vorbis and FLAC bytes into interleaved 16-bit samples at the source's own rate,
 * with more than two channels mixed down to one. Bytes come from a ByteSource, which takes an
 * offset with each read and so keeps no position; the position belongs to the stream.
 * open_sound_stream picks the decoder from the first bytes, and decode_prefix pulls frames from it
 * up to a limit. decode_sound runs that whole path over bytes in memory and accepts only a sound
 * that fits completely.
 */
#include "audio/decoders.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/file_io.h"
#include "platform/files.h"

namespace ambiora {

namespace {

// Also the length of the one-frame arrays on the stack, so layout_ok has to pass before any of
// them is filled.
constexpr int kMaxChannels = 16;
constexpr int kMaxRate = 768000;

// The size is compared with at first, so that the subtraction cannot wrap when at lies past the
// end.
bool starts_with(std::span<const uint8_t> bytes, const char* magic, size_t at = 0) {
  size_t n = std::strlen(magic);
  return bytes.size() >= at && bytes.size() - at >= n &&
         std::memcmp(bytes.data() + at, magic, n) == 0;
}

// Returns 32 unsigned bits so that le32 can shift the upper half without passing through a signed
// int.
uint32_t le16(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t le32(const uint8_t* p) {
  return le16(p) | le16(p + 2) << 16;
}

int16_t clip(int32_t v) {
  return int16_t(std::clamp<int32_t>(v, -32768, 32767));
}

// The frame index at ms of a sound at rate, saturating.
int64_t frame_at(int64_t ms, int rate) {
  if (ms <= 0 || rate <= 0) return 0;
  // Tested before multiplying, because ms * rate could overflow. Otherwise 1500 ms at 44100 Hz
  // gives frame 66150, with fractions dropped.
  if (ms > INT64_MAX / rate) return INT64_MAX;
  return ms * rate / 1000;
}

// The rate is taken as 64 bits so that the long in Vorbis's header is checked before it is
// narrowed to int.
bool layout_ok(int channels, int64_t rate) {
  return channels >= 1 && channels <= kMaxChannels && rate >= 1 && rate <= kMaxRate;
}

// Writes one frame of source_channels samples (already 16-bit) as the stream's output layout:
// mono and stereo as they are, more channels averaged into one.
int16_t* put_frame(int16_t* out, const int32_t* samples, int source_channels) {
  // The returned pointer is where the next frame goes, one or two samples further on; callers must
  // carry it over to the next call.
  if (source_channels <= 2) {
    for (int c = 0; c < source_channels; ++c) *out++ = clip(samples[c]);
    return out;
  }
  // Three channels holding 300, 600 and 900 become the single sample 600.
  int64_t sum = 0;
  for (int c = 0; c < source_channels; ++c) sum += samples[c];
  *out++ = clip(int32_t(sum / source_channels));
  return out;
}

// Must agree with what put_frame writes, since callers size their buffers by this number.
int output_channels(int source_channels) {
  return source_channels > 2 ? 1 : source_channels;
}

// Writes one FLAC block (a column of samples per channel, bits wide) as 16-bit samples in the
// output layout. Mono and stereo go column by column with the scaling chosen once, so the
// compiler can do many samples at a time; a block holds up to 65,535 frames.
void put_flac_block(int16_t* out, const int32_t* const columns[], uint32_t frames, int channels,
                    int bits) {
  // At most one of the two shifts is not zero. A 12-bit sample of 2047 moves up by 4 to 32752; a
  // 24-bit sample of 8388607 moves down by 8 to 32767.
  const int up = bits < 16 ? 16 - bits : 0;
  const int down = bits > 16 ? bits - 16 : 0;
  auto scale = [up, down](int32_t v) { return int32_t(uint32_t(v) << up) >> down; };
  auto to16 = [&scale](int32_t v) { return clip(scale(v)); };
  if (channels == 1) {
    const int32_t* in = columns[0];
    for (uint32_t i = 0; i < frames; ++i) out[i] = to16(in[i]);
  } else if (channels == 2) {
    const int32_t* left = columns[0];
    const int32_t* right = columns[1];
    for (uint32_t i = 0; i < frames; ++i) {
      out[2 * size_t(i)] = to16(left[i]);
      out[2 * size_t(i) + 1] = to16(right[i]);
    }
  } else {
    int32_t samples[kMaxChannels];
    for (uint32_t i = 0; i < frames; ++i) {
      // Only scaled here; put_frame clips once, after averaging.
      for (int c = 0; c < channels; ++c) samples[c] = scale(columns[c][i]);
      out = put_frame(out, samples, channels);
    }
  }
}

// --- byte sources ---

template <typename Bytes>
class MemorySource final : public ByteSource {
 public:
  // Shares ownership, so the bytes live at least as long as a stream reading through this source.
  explicit MemorySource(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_->size(); }
  size_t read_at(uint64_t offset, uint8_t* out, size_t n) const override {
    if (offset >= bytes_->size()) return 0;
    // The offset is below the size here, so the difference cannot wrap. A read over the end comes
    // back short: offset 8 of 10 bytes with n = 5 gives 2.
    n = size_t(std::min<uint64_t>(n, bytes_->size() - offset));
    std::memcpy(out, bytes_->data() + offset, n);
    return n;
  }
  // Counts the capacity rather than the size, because that is what the allocation occupies.
  size_t memory_bytes() const override { return bytes_->capacity(); }

 private:
  std::shared_ptr<const Bytes> bytes_;
};

// Bytes the caller keeps alive while the decoder runs (a whole decode in one call).
class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  size_t read_at(uint64_t offset, uint8_t* out, size_t n) const override {
    if (offset >= bytes_.size()) return 0;
    n = size_t(std::min<uint64_t>(n, bytes_.size() - offset));
    std::memcpy(out, bytes_.data() + offset, n);
    return n;
  }
  // The bytes belong to the caller, so none are counted for this source.
  size_t memory_bytes() const override { return 0; }

 private:
  std::span<const uint8_t> bytes_;
};

class FileSource final : public ByteSource {
 public:
  FileSource(UniqueFd file, uint64_t size) : file_(std::move(file)), size_(size) {}
  uint64_t size() const override { return size_; }
  size_t read_at(uint64_t offset, uint8_t* out, size_t n) const override {
    // The size was fixed when the source was made: bytes appended to the file later are not seen,
    // and a file cut shorter gives short reads.
    if (offset >= size_) return 0;
    n = size_t(std::min<uint64_t>(n, size_ - offset));
    const int64_t got = ambiora::read_at(file_.get(), offset, {out, n});
    // A failed read looks like the end of the data to the decoders, which then stop with what they
    // have.
    return got > 0 ? size_t(got) : 0;
  }
  size_t memory_bytes() const override { return 0; }

 private:
  UniqueFd file_;
  uint64_t size_;
};

// A read position over a shared source, for the decoders' callbacks.
struct SourceReader {
  std::shared_ptr<const ByteSource> source;
  uint64_t pos = 0;
  // Gives 0 at or past the end instead of a wrapped difference.
  uint64_t left() const { return pos < source->size() ? source->size() - pos : 0; }
  size_t read(uint8_t* out, size_t n) {
    size_t got = source->read_at(pos, out, size_t(std::min<uint64_t>(n, left())));
    pos += got;
    return got;
  }
};

SoundFormat sniff_source(const ByteSource& source) {
  std::array<uint8_t, 12> head{};
  size_t got = source.read_at(0, head.data(), head.size());
  std::span<const uint8_t> bytes(head.data(), got);
  SoundFormat format = sniff_sound_format(bytes);
  // Twelve bytes settle every case but a tag in front of the sound; the tag's size stands in bytes
  // 6 to 9, so at least ten must have been read.
  if (format != SoundFormat::Unknown || !starts_with(bytes, "ID3") || got < 10) return format;
  // sniff_sound_format saw the ID3 tag but not what follows it.
  uint64_t tag = 10 + (uint64_t(head[6] & 0x7F) << 21 | uint64_t(head[7] & 0x7F) << 14 |
                       uint64_t(head[8] & 0x7F) << 7 | uint64_t(head[9] & 0x7F));
  // Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, and with the ten-byte header the marker is
  // looked for at offset 267.
  std::array<uint8_t, 4> magic{};
  // A tag size that points past the end yields fewer than four bytes here, and the format stays
  // unknown.
  if (source.read_at(tag, magic.data(), magic.size()) == 4 &&
      std::memcmp(magic.data(), "fLaC", 4) == 0)
    return SoundFormat::Flac;
  return SoundFormat::Unknown;
}

// --- WAV ---

struct WavFormat {
  int tag = 0;  // 1 integer PCM, 3 IEEE float
  int channels = 0;
  int rate = 0;
  int bits = 0;
};

// The fmt chunk's body (p holds min(size, 40) bytes).
std::optional<WavFormat> read_fmt(const uint8_t* p, uint64_t size) {
  if (size < 16) return std::nullopt;
  WavFormat f;
  f.tag = int(le16(p));
  f.channels = int(le16(p + 2));
  // A rate over the limit becomes kMaxRate + 1, which fits an int and is still turned down by
  // layout_ok.
  f.rate = int(std::min<uint32_t>(le32(p + 4), uint32_t(kMaxRate) + 1));
  f.bits = int(le16(p + 14));
  if (f.tag == 0xFFFE) {  // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID starts with the tag
    // The sub-format fills bytes 24 to 39, so a shorter body cannot hold it. The sample width
    // keeps the value read from offset 14.
    if (size < 40) return std::nullopt;
    f.tag = int(le16(p + 24));
  }
  bool integer = f.tag == 1 && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  bool floating = f.tag == 3 && (f.bits == 32 || f.bits == 64);
  if (!integer && !floating) return std::nullopt;
  return f;
}

// Reduces any accepted sample to 16 bits. Wider integers keep their top two bytes, which come last
// in little-endian order; the lower bits are dropped without rounding.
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
    // Has to come before the clamp, which lets NaN through, and lround has no defined result for
    // it.
    if (std::isnan(v)) return 0;
    // Values outside -1..1 are held at the ends; 0.5 becomes 16383.5 and rounds to 16384.
    return int32_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
  }
  switch (f.bits) {
    case 8:
      // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and
      // 255 becomes 32512.
      return (int32_t(p[0]) - 128) * 256;
    case 16:
      return int16_t(le16(p));
    case 24:
      return int16_t(le16(p + 1));
    default:
      return int16_t(le16(p + 2));
  }
}

class WavStream final : public SoundStream {
 public:
  // Walks the chunks until both the format and the data have been found, in either order, and only
  // then builds the stream. Nothing is decoded here; read() fetches the samples by offset.
  static std::unique_ptr<WavStream> open(std::shared_ptr<const ByteSource> source) {
    const uint64_t end = source->size();
    std::optional<WavFormat> format;
    uint64_t data = 0, data_size = 0;
    bool has_data = false;
    // Skips "RIFF", its size and "WAVE"; sniffing has already checked them.
    uint64_t pos = 12;
    // Chunks: a four-byte id, a little-endian size, the body padded to an even length. A size
    // that runs past the end is cut to what is there (truncated files still play).
    while (pos + 8 <= end) {
      uint8_t header[8];
      if (source->read_at(pos, header, 8) != 8) break;
      uint64_t available = end - pos - 8;
      uint64_t size = std::min<uint64_t>(le32(header + 4), available);
      if (std::memcmp(header, "fmt ", 4) == 0) {
        uint8_t body[40] = {};
        // The body stays zero where the chunk is shorter than 40 bytes; read_fmt is given the
        // chunk's real size and decides by that.
        source->read_at(pos + 8, body, size_t(std::min<uint64_t>(size, sizeof body)));
        format = read_fmt(body, size);
        if (!format) return nullptr;
      } else if (std::memcmp(header, "data", 4) == 0) {
        data = pos + 8;
        data_size = size;
        has_data = true;
        // When the data comes before its format the walk goes on, since the format may still
        // follow.
        if (format) break;
      }
      // This chunk reaches the end of the source, so there is no next header to look for.
      if (size >= available) break;
      // A chunk of 5 bytes moves the position by 8 + 5 + 1 = 14.
      pos += 8 + size + (size & 1);
    }
    if (!format || !has_data || !layout_ok(format->channels, format->rate)) return nullptr;
    auto stream = std::unique_ptr<WavStream>(new WavStream());
    stream->source_ = std::move(source);
    stream->format_ = *format;
    stream->data_ = data;
    stream->sample_bytes_ = size_t(format->bits / 8);
    stream->frame_bytes_ = stream->sample_bytes_ * size_t(format->channels);
    // The divisor is at least 1, as read_fmt accepts no width under 8 bits and layout_ok no sound
    // without channels. An incomplete last frame is dropped: 1003 bytes of 16-bit stereo make 250
    // frames.
    stream->frames_ = data_size / stream->frame_bytes_;
    return stream;
  }

  int channels() const override { return output_channels(format_.channels); }
  int rate() const override { return format_.rate; }
  int64_t declared_frames() const override { return int64_t(frames_); }

  size_t read(int16_t* out, size_t max_frames) override {
    size_t done = 0;
    uint8_t bytes[8192];
    // The widest frame is 16 channels of 8 bytes, 128 in all, so at least 64 frames fit into the
    // buffer.
    const size_t per_read = sizeof bytes / frame_bytes_;
    while (done < max_frames && position_ < frames_) {
      size_t want = size_t(std::min<uint64_t>({max_frames - done, frames_ - position_, per_read}));
      // A short read is cut to whole frames; position_ advances by those alone, so the bytes of a
      // split frame are fetched again.
      size_t got = source_->read_at(data_ + position_ * frame_bytes_, bytes, want * frame_bytes_) /
                   frame_bytes_;
      if (got == 0) {
        position_ = frames_;  // the file got shorter under us
        break;
      }
      int32_t frame[kMaxChannels];
      for (size_t i = 0; i < got; ++i) {
        const uint8_t* p = bytes + i * frame_bytes_;
        for (int c = 0; c < format_.channels; ++c)
          frame[c] = wav_sample(p + size_t(c) * sample_bytes_, format_);
        out = put_frame(out, frame, format_.channels);
      }
      position_ += got;
      done += got;
    }
    return done;
  }

  bool seek_ms(int64_t ms) override {
    // A time past the end lands on the end, and the next read gives 0 frames. No decoder state has
    // to be reset, because each sample is found by its offset.
    position_ = std::min<uint64_t>(uint64_t(frame_at(ms, format_.rate)), frames_);
    return true;
  }

 private:
  WavStream() = default;
  std::shared_ptr<const ByteSource> source_;
  WavFormat format_;
  uint64_t data_ = 0;
  size_t sample_bytes_ = 0, frame_bytes_ = 0;
  uint64_t frames_ = 0, position_ = 0;
};

// --- OGG Vorbis ---

size_t ogg_read(void* ptr, size_t size, size_t count, void* data) {
  auto* r = static_cast<SourceReader*>(data);
  if (size == 0) return 0;
  // Like fread, the result counts items rather than bytes, and only whole items are handed over.
  size_t items = size_t(std::min<uint64_t>(count, r->left() / size));
  return r->read(static_cast<uint8_t*>(ptr), items * size) / size;
}

int ogg_seek(void* data, ogg_int64_t offset, int whence) {
  auto* r = static_cast<SourceReader*>(data);
  int64_t size = int64_t(r->source->size());
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? int64_t(r->pos)
                 : whence == SEEK_END ? size
                                      : -1;
  // The bounds are compared before adding, so base + offset cannot overflow. In 100 bytes, -20
  // from the end goes to 80; the end itself is allowed, and an unknown whence fails through base =
  // -1.
  if (base < 0 || offset < -base || offset > size - base) return -1;
  r->pos = uint64_t(base + offset);
  return 0;
}

long ogg_tell(void* data) {
  return long(static_cast<SourceReader*>(data)->pos);
}

class OggStream final : public SoundStream {
 public:
  static std::unique_ptr<OggStream> open(std::shared_ptr<const ByteSource> source) {
    auto stream = std::unique_ptr<OggStream>(new OggStream());
    stream->reader_.source = std::move(source);
    // There is no close callback, because reader_ owns its share of the source and releases it
    // with the stream.
    ov_callbacks callbacks{ogg_read, ogg_seek, nullptr, ogg_tell};
    // vorbisfile keeps the address of reader_ for its callbacks, so the stream is on the heap
    // before the open and must not move afterwards.
    if (ov_open_callbacks(&stream->reader_, &stream->file_, nullptr, 0, callbacks) != 0)
      return nullptr;
    // Tells the destructor that there is something to clear, which the failure return just below
    // already relies on.
    stream->opened_ = true;
    vorbis_info* info = ov_info(&stream->file_, -1);
    if (!info || !layout_ok(info->channels, info->rate)) return nullptr;
    stream->source_channels_ = info->channels;
    stream->rate_ = int(info->rate);
    if (ov_seekable(&stream->file_)) {
      ogg_int64_t total = ov_pcm_total(&stream->file_, -1);
      // Without a usable total, declared_ stays -1, meaning unknown.
      if (total >= 0) stream->declared_ = total;
    }
    return stream;
  }
  ~OggStream() override {
    if (opened_) ov_clear(&file_);
  }

  int channels() const override { return output_channels(source_channels_); }
  int rate() const override { return rate_; }
  int64_t declared_frames() const override { return declared_; }

  size_t read(int16_t* out, size_t max_frames) override {
    size_t done = 0;
    char buffer[8192];
    const size_t frame_bytes = 2 * size_t(source_channels_);
    while (done < max_frames && !ended_) {
      int link = 0;
      // Counted in bytes: a full buffer holds 2048 stereo frames. The widest frame is 32 bytes, so
      // there is room for at least one in each pass.
      int want = int(std::min(sizeof buffer, (max_frames - done) * frame_bytes));
      long got = ov_read(&file_, buffer, want, 0, 2, 1, &link);
      // A gap in the data is not the end; decoding picks up again behind it.
      if (got == OV_HOLE) continue;
      if (got <= 0) {  // end of stream, or damage: keep what was decoded before it
        ended_ = true;
        break;
      }
      if (first_link_ < 0) first_link_ = link;
      if (link != first_link_) {
        // A chained stream may change its layout; the following links are left out.
        vorbis_info* next = ov_info(&file_, link);
        if (!next || next->channels != source_channels_) {
          ended_ = true;
          break;
        }
      }
      size_t frames = size_t(got) / frame_bytes;
      int32_t frame[kMaxChannels];
      for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < source_channels_; ++c) {
          int16_t s;
          std::memcpy(&s, buffer + (i * size_t(source_channels_) + size_t(c)) * 2, 2);
          frame[c] = s;
        }
        out = put_frame(out, frame, source_channels_);
      }
      done += frames;
    }
    return done;
  }

  bool seek_ms(int64_t ms) override {
    ended_ = false;
    if (ov_pcm_seek(&file_, frame_at(ms, rate_)) == 0) return true;
    // After a failed seek the following reads give nothing, rather than sound from an unknown
    // place.
    ended_ = true;
    return false;
  }

 private:
  OggStream() = default;
  SourceReader reader_;
  OggVorbis_File file_{};
  bool opened_ = false;
  int source_channels_ = 0;
  int rate_ = 0;
  int64_t declared_ = -1;
  int first_link_ = -1;
  bool ended_ = false;
};

// --- FLAC ---

class FlacStream final : public SoundStream {
 public:
  static std::unique_ptr<FlacStream> open(std::shared_ptr<const ByteSource> source) {
    auto stream = std::unique_ptr<FlacStream>(new FlacStream());
    stream->reader_.source = std::move(source);
    stream->decoder_ = FLAC__stream_decoder_new();
    if (!stream->decoder_) return nullptr;
    if (FLAC__stream_decoder_init_stream(stream->decoder_, read_cb, seek_cb, tell_cb, length_cb,
                                         eof_cb, write_cb, metadata_cb, error_cb,
                                         stream.get()) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
      return nullptr;
    // The layout is the first frame's; a stream without a frame is no sound.
    FLAC__stream_decoder_process_until_end_of_metadata(stream->decoder_);
    // Decoding one block sets the channels and the rate through write_cb. The block is not lost:
    // it stays in block_ and is the first that read() hands out.
    if (!stream->next_block() || stream->damaged_) return nullptr;
    return stream;
  }
  ~FlacStream() override {
    if (decoder_) {
      FLAC__stream_decoder_finish(decoder_);
      FLAC__stream_decoder_delete(decoder_);
    }
  }

  int channels() const override { return output_channels(source_channels_); }
  int rate() const override { return rate_; }
  int64_t declared_frames() const override { return declared_; }

  // Copies from the decoded block and asks for another when it is used up, so calls need not match
  // the block size. With blocks of 4096 frames and calls for 1000, the fifth call takes the last
  // 96 frames and 904 of the next block.
  size_t read(int16_t* out, size_t max_frames) override {
    const size_t out_channels = size_t(channels());
    size_t done = 0;
    while (done < max_frames) {
      if (block_at_ < block_.size()) {
        size_t n = std::min(max_frames - done, (block_.size() - block_at_) / out_channels);
        std::memcpy(out, block_.data() + block_at_, n * out_channels * sizeof(int16_t));
        out += n * out_channels;
        block_at_ += n * out_channels;
        done += n;
        continue;
      }
      if (!next_block()) break;
    }
    return done;
  }

  bool seek_ms(int64_t ms) override {
    // Cleared before seeking, because a successful seek delivers the block at the target through
    // write_cb, and read() must find it there.
    block_.clear();
    block_at_ = 0;
    ended_ = false;
    damaged_ = false;
    int64_t target = frame_at(ms, rate_);
    if (target > 0 && FLAC__stream_decoder_seek_absolute(decoder_, FLAC__uint64(target)))
      return true;
    // From the start: a reset, then (when the seek failed) decoding up to the place.
    if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR)
      FLAC__stream_decoder_flush(decoder_);
    // Drops whatever the failed seek may have delivered, which would otherwise be counted as sound
    // from the start.
    block_.clear();
    block_at_ = 0;
    if (!FLAC__stream_decoder_reset(decoder_)) {
      ended_ = true;
      return false;
    }
    FLAC__stream_decoder_process_until_end_of_metadata(decoder_);
    int16_t scratch[4096];
    int64_t skipped = 0;
    while (skipped < target) {
      // Counted in frames, so that a pass fits into scratch: 4096 for mono, 2048 for stereo.
      size_t want = size_t(std::min<int64_t>(target - skipped, 4096 / channels()));
      size_t got = read(scratch, want);
      // The sound ended before the target, so the place does not exist.
      if (got == 0) return false;
      skipped += int64_t(got);
    }
    return true;
  }

 private:
  FlacStream() = default;

  // Decodes until the next frame is in block_; false at the end of the data or on damage.
  bool next_block() {
    block_.clear();
    block_at_ = 0;
    // Garbage between frames is skipped by the decoder; a bound keeps a call from spinning.
    for (int tries = 0; tries < 4096 && !ended_; ++tries) {
      // Decodes one metadata block or one frame; a frame reaches block_ through write_cb before
      // the call returns. A false result includes the case where write_cb aborted.
      if (!FLAC__stream_decoder_process_single(decoder_)) {
        ended_ = true;
        break;
      }
      // Tested before the decoder's state, so that a block is still returned when the end was
      // reached together with it. An empty block alone does not mean the end.
      if (!block_.empty()) return true;
      // END_OF_STREAM and the states numbered above it are those in which the decoder cannot go
      // on.
      if (FLAC__stream_decoder_get_state(decoder_) >= FLAC__STREAM_DECODER_END_OF_STREAM)
        ended_ = true;
    }
    // Also reached when the tries run out, so later calls give up at once until a seek clears the
    // flag.
    ended_ = true;
    return false;
  }

  static FLAC__StreamDecoderReadStatus read_cb(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                               size_t* bytes, void* data) {
    auto* s = static_cast<FlacStream*>(data);
    if (s->reader_.left() == 0) {
      *bytes = 0;
      return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    *bytes = s->reader_.read(buffer, *bytes);
    return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                       : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  static FLAC__StreamDecoderSeekStatus seek_cb(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                               void* data) {
    auto* s = static_cast<FlacStream*>(data);
    // An offset equal to the size is accepted; the next read then reports the end.
    if (offset > s->reader_.source->size()) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    s->reader_.pos = offset;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamDecoderTellStatus tell_cb(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                               void* data) {
    *offset = static_cast<FlacStream*>(data)->reader_.pos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderLengthStatus length_cb(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                   void* data) {
    *length = static_cast<FlacStream*>(data)->reader_.source->size();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  }
  static FLAC__bool eof_cb(const FLAC__StreamDecoder*, void* data) {
    return static_cast<FlacStream*>(data)->reader_.left() == 0;
  }
  static void metadata_cb(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                          void* data) {
    auto* s = static_cast<FlacStream*>(data);
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
      FLAC__uint64 total = metadata->data.stream_info.total_samples;
      // A total of 0 means unknown in FLAC's stream information, and one too large for the signed
      // type is treated the same way.
      s->declared_ = total == 0 || total > uint64_t(INT64_MAX) ? -1 : int64_t(total);
    }
  }
  // Called by the decoder from within next_block and seek_ms. It converts the frame into block_,
  // the only way samples reach read(); an abort makes the running decoder call fail.
  static FLAC__StreamDecoderWriteStatus write_cb(const FLAC__StreamDecoder*,
                                                 const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* data) {
    auto* s = static_cast<FlacStream*>(data);
    int channels = int(frame->header.channels);
    int bits = int(frame->header.bits_per_sample);
    // Only the first frame gets here. Its header, not the metadata, fixes the layout that later
    // frames are held to.
    if (s->source_channels_ == 0) {
      if (!layout_ok(channels, frame->header.sample_rate)) {
        s->damaged_ = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
      }
      s->source_channels_ = channels;
      s->rate_ = int(frame->header.sample_rate);
    }
    // Every frame must keep the layout of the first; bits outside 4..32 are not valid FLAC.
    if (channels != s->source_channels_ || bits < 4 || bits > 32) {
      s->damaged_ = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const uint32_t frames = frame->header.blocksize;
    // The caller is C code, so an exception must not leave this function; a failed allocation
    // becomes an abort instead.
    try {
      // Sized in output samples: 4096 frames need 8192 for stereo but 4096 for six channels, which
      // are averaged into one.
      s->block_.resize(size_t(frames) * size_t(output_channels(channels)));
    } catch (const std::bad_alloc&) {
      s->damaged_ = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    put_flac_block(s->block_.data(), buffer, frames, channels, bits);
    s->block_at_ = 0;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  static void error_cb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
    // Lost sync and bad frames are skipped by the decoder; what decodes still plays.
  }

  SourceReader reader_;
  FLAC__StreamDecoder* decoder_ = nullptr;
  int source_channels_ = 0;
  int rate_ = 0;
  int64_t declared_ = -1;
  std::vector<int16_t> block_;  // the last decoded frame, in the output layout
  size_t block_at_ = 0;         // samples of block_ already read
  bool ended_ = false;
};

// Checks the marker first, so that asking for one format never decodes another.
std::optional<Pcm> decode_as(std::span<const uint8_t> bytes, SoundFormat format) {
  if (sniff_sound_format(bytes) != format) return std::nullopt;
  return decode_sound(bytes);
}

}  // namespace

std::shared_ptr<const ByteSource> memory_source(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  if (!bytes) return nullptr;
  return std::make_shared<MemorySource<std::vector<uint8_t>>>(std::move(bytes));
}

std::shared_ptr<const ByteSource> memory_source(std::shared_ptr<const EntryBytes> bytes) {
  if (!bytes) return nullptr;
  return std::make_shared<MemorySource<EntryBytes>>(std::move(bytes));
}

std::shared_ptr<const ByteSource> file_source(const std::filesystem::path& path) {
  UniqueFd file(open_for_reading(path));
  if (!file) return nullptr;
  const std::optional<uint64_t> size = regular_file_size(file.get());
  if (!size) return nullptr;
  return std::make_shared<FileSource>(std::move(file), *size);
}

std::unique_ptr<SoundStream> open_sound_stream(std::shared_ptr<const ByteSource> source) {
  if (!source) return nullptr;
  // Sniffing leaves no read position behind, so the chosen stream starts at the first byte. The
  // source is moved only after this look at it.
  switch (sniff_source(*source)) {
    case SoundFormat::Wav:
      return WavStream::open(std::move(source));
    case SoundFormat::Ogg:
      return OggStream::open(std::move(source));
    case SoundFormat::Flac:
      return FlacStream::open(std::move(source));
    default:
      return nullptr;
  }
}

std::optional<DecodedPrefix> decode_prefix(SoundStream& stream, size_t max_frames) {
  DecodedPrefix result;
  Pcm& pcm = result.pcm;
  pcm.channels = stream.channels();
  pcm.rate = stream.rate();
  const size_t channels = size_t(pcm.channels);
  // The limit counts samples over all channels, so stereo gets half as many frames as mono.
  // Dividing also keeps the size computations below within bounds.
  if (max_frames > kMaxDecodedSamples / channels) max_frames = kMaxDecodedSamples / channels;
  // A declared length that fits is a hint for the first allocation (a file may lie, so one
  // over the limit reserves nothing).
  if (int64_t declared = stream.declared_frames(); declared > 0 && uint64_t(declared) <= max_frames)
    pcm.samples.reserve(size_t(declared) * channels);
  size_t frames = 0;
  constexpr size_t kStep = 8192;
  while (frames < max_frames) {
    size_t want = std::min(kStep, max_frames - frames);
    // Grows by up to 8192 frames ahead of the read; frames counts what really arrived, and the
    // surplus is cut off after the loop.
    pcm.samples.resize((frames + want) * channels);
    size_t got = stream.read(pcm.samples.data() + frames * channels, want);
    frames += got;
    // Only an empty read marks the end; after a short one the loop simply asks again.
    if (got == 0) {
      result.complete = true;
      break;
    }
  }
  pcm.samples.resize(frames * channels);
  if (!result.complete) {
    // Exactly max_frames were read: the sound is complete only if nothing follows.
    int16_t probe[2];
    // Two samples are room enough for a frame, as output has at most two channels. The probe uses
    // that frame up, so a caller who wants to read on from the prefix has to seek first.
    result.complete = stream.read(probe, 1) == 0;
  }
  // Damage discards even the frames decoded before it, and a sound without frames counts as none.
  if (stream.damaged() || frames == 0) return std::nullopt;
  return result;
}

std::optional<Pcm> decode_sound(std::span<const uint8_t> bytes) {
  // The source only borrows the bytes, which is enough because the stream ends with this call.
  std::unique_ptr<SoundStream> stream = open_sound_stream(std::make_shared<SpanSource>(bytes));
  if (!stream) return std::nullopt;
  std::optional<DecodedPrefix> decoded = decode_prefix(*stream, kMaxDecodedSamples);
  // A sound longer than the limit is refused as a whole rather than returned cut short.
  if (!decoded || !decoded->complete) return std::nullopt;
  return std::move(decoded->pcm);
}

std::optional<Pcm> decode_wav(std::span<const uint8_t> bytes) {
  return decode_as(bytes, SoundFormat::Wav);
}

std::optional<Pcm> decode_ogg(std::span<const uint8_t> bytes) {
  return decode_as(bytes, SoundFormat::Ogg);
}

std::optional<Pcm> decode_flac(std::span<const uint8_t> bytes) {
  return decode_as(bytes, SoundFormat::Flac);
}

SoundFormat sniff_sound_format(std::span<const uint8_t> bytes) {
  if (starts_with(bytes, "RIFF") && starts_with(bytes, "WAVE", 8)) return SoundFormat::Wav;
  if (starts_with(bytes, "OggS")) return SoundFormat::Ogg;
  if (starts_with(bytes, "fLaC")) return SoundFormat::Flac;
  // An ID3v2 tag in front of FLAC data: skip it (its size is four 7-bit bytes).
  if (starts_with(bytes, "ID3") && bytes.size() >= 10) {
    size_t tag = 10 + (size_t(bytes[6] & 0x7F) << 21 | size_t(bytes[7] & 0x7F) << 14 |
                       size_t(bytes[8] & 0x7F) << 7 | size_t(bytes[9] & 0x7F));
    // Succeeds only when the span reaches past the tag; sniff_source covers the case where just
    // the head was read.
    if (starts_with(bytes, "fLaC", tag)) return SoundFormat::Flac;
  }
  return SoundFormat::Unknown;
}

}  // namespace ambiora
