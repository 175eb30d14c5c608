// The GStreamer plugin for ROL songs: a type finder that knows a song by its
// structure, and a decoder that renders the whole song to raw audio with the
// driver's own synthesis, seekable anywhere. It runs inside media players:
// nothing here exits, prints or lets an exception out; every failure is a
// GStreamer error message.

#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "song/bank_places.h"
#include "song/scheduler.h"
#include "song/song_render.h"
#include "song/song_sniff.h"

#ifndef PACKAGE
#define PACKAGE "flickbinder"
#endif
#ifndef FB_PACKAGE_BANK
// The bank tried last when FLICKBINDER_BANK is unset or empty; an absolute path, so it does not
// depend on the current folder.
#define FB_PACKAGE_BANK "/usr/share/flickbinder/standard.bnk"
#endif
#ifndef FB_VERSION
#define FB_VERSION "0"
#endif

namespace {

constexpr char kMediaType[] = "audio/x-rol";
constexpr char kBankFile[] = "standard.bnk";
// Samples rendered per pushed buffer: two bytes each, so a full buffer holds 8192 bytes.
constexpr int64_t kSamplesPerBuffer = 4096;

GST_DEBUG_CATEGORY_STATIC(rol_debug);
#define GST_CAT_DEFAULT rol_debug

// Everything of one element that is not GObject's: made in init, freed in
// finalize, reset on the way down to READY.
struct DecoderState {
  // Set once LoadSong has opened song and bank; until then the task pauses itself and duration
  // queries fail.
  bool loaded = false;
  // Sticky after a load or render error: SinkChain refuses further buffers with an error and the
  // loop pauses; only a new state clears it.
  bool failed = false;
  bool need_start = true;    // stream-start and caps still to send
  bool need_segment = true;  // at the start and after a seek
  // Marks the next pushed buffer DISCONT; true at the start and again after each accepted seek.
  bool discont = true;
  // The last seek's sequence number, stamped on the segment, segment-done and EOS that follow it
  // so they can be matched to that seek.
  guint32 seek_seqnum = GST_SEQNUM_INVALID;
  // The output segment, in time; position is the end of the last pushed buffer and is read by
  // position queries under the object lock.
  GstSegment segment{};
  GstAdapter* adapter = nullptr;  // push mode: the song as it arrives
  // The byte size upstream reports, -1 until known; when positive, the song loads as soon as that
  // many bytes have arrived instead of waiting for EOS.
  int64_t upstream_size = -1;
  song::SongRenderer renderer;
  // Scratch space for one buffer's samples, reused by every loop iteration.
  std::vector<int16_t> samples = std::vector<int16_t>(kSamplesPerBuffer);

  // The segment is in time from the start, so seeks and position queries before loading already
  // work in nanoseconds.
  DecoderState() { gst_segment_init(&segment, GST_FORMAT_TIME); }
  ~DecoderState() {
    if (adapter != nullptr) g_object_unref(adapter);
  }
};

}  // namespace

extern "C" {

// The element instance, its GStreamer parent first as GObject requires; state is null when
// ResetState ran out of memory and after finalize.
struct FbRolDec {
  GstElement parent;
  GstPad* sinkpad;
  GstPad* srcpad;
  DecoderState* state;
};

struct FbRolDecClass {
  GstElementClass parent_class;
};
}

namespace {

GType fb_rol_dec_get_type();
#define FB_ROL_DEC(obj) (reinterpret_cast<FbRolDec*>(obj))

// Defines fb_rol_dec_get_type and fb_rol_dec_parent_class, and binds the class_init and init
// functions below.
G_DEFINE_TYPE(FbRolDec, fb_rol_dec, GST_TYPE_ELEMENT)

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-rol"));
// Fixed output caps; LoopUnsafe writes each sample low byte first to match S16LE on any host.
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "
                    "rate=(int)44100, channels=(int)1"));

// The song arrives pushed from upstream, always: a task of our own pulling
// it could start pushing before decodebin has exposed and linked our pad,
// and the first buffer would fail as not linked. Once the whole song is in,
// the source pad's task plays it.
GstPad* TaskPad(FbRolDec* self) {
  return self->srcpad;
}

GstClockTime SampleTime(int64_t sample) {
  // Sample index to nanoseconds, rounding down. For example, at a rate of 44100, sample 4096
  // becomes 92879818 ns.
  return gst_util_uint64_scale_int(static_cast<guint64>(sample), GST_SECOND, song::kRenderRate);
}

// The first sample at or after a time.
int64_t TimeSample(GstClockTime time) {
  // Rounding up makes TimeSample(SampleTime(n)) give back n: 92879818 ns at 44100 scales to
  // 4095.99997 and rounds up to 4096.
  return static_cast<int64_t>(
      gst_util_uint64_scale_int_ceil(time, song::kRenderRate, static_cast<gint>(GST_SECOND)));
}

// The folder of the file upstream reads, when it reads one.
std::string UpstreamFolder(FbRolDec* self) {
  std::string folder;
  GstQuery* query = gst_query_new_uri();
  // A source that reads no local file fails the query or gives a URI g_filename_from_uri rejects;
  // either way the folder stays empty.
  if (gst_pad_peer_query(self->sinkpad, query)) {
    gchar* uri = nullptr;
    gst_query_parse_uri(query, &uri);
    if (uri != nullptr) {
      gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
      if (path != nullptr) {
        gchar* dir = g_path_get_dirname(path);
        folder = dir;
        g_free(dir);
        g_free(path);
      }
      g_free(uri);
    }
  }
  gst_query_unref(query);
  return folder;
}

void PostDuration(FbRolDec* self) {
  // Tells the application to query the duration again, which SrcQuery can answer only once the
  // song is loaded.
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
}

// Finds the bank and renders nothing yet: the song's length is known at once.
bool LoadSong(FbRolDec* self, std::vector<uint8_t> song) {
  DecoderState& s = *self->state;
  // Beside the song when upstream reads a file, else the bank the user names
  // in place of the package's, else the package's.
  std::vector<std::string> beside;
  const std::string folder = UpstreamFolder(self);
  // At most one place beside the song; with no upstream folder the list is empty and the search
  // goes straight to the named or packaged bank.
  if (!folder.empty()) beside.push_back(folder + "/" + kBankFile);
  const gchar* named = g_getenv(song::kBankVariable);
  // The probe reads into this; the search stops at the first place that serves, so on success it
  // is the last place read.
  std::vector<uint8_t> bank;
  const song::BankSearch search =
      song::SearchBank(beside, named != nullptr ? named : "", FB_PACKAGE_BANK,
                       song::ReadingBankProbe(song::kMaxBankBytes, &bank));
  // The message lists every place tried with its reason, as DescribeBankSearch words it.
  if (!search.found) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                      ("No instrument bank for the song: looked for %s",
                       song::DescribeBankSearch(search).c_str()),
                      ("a ROL song plays with the instruments of %s", kBankFile));
    return false;
  }
  const std::string bank_path = search.Path();
  // Open takes both byte vectors; its result tells a bad bank apart from a bad song.
  const int opened = s.renderer.Open(std::move(song), std::move(bank));
  if (opened == song::kBankError) {
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s is not an instrument bank", bank_path.c_str()),
                      (nullptr));
    return false;
  }
  if (opened != song::kSongReady) {
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("This is not a ROL song, or it is damaged"),
                      ("the song's header or track layout cannot be read (error %d)", opened));
    return false;
  }
  s.loaded = true;
  // A seek that came before the song was in takes effect now.
  s.renderer.Seek(TimeSample(static_cast<GstClockTime>(s.segment.position)));
  // The duration is known as soon as Open succeeds; nothing has been rendered yet.
  PostDuration(self);
  return true;
}

// Runs when a push did not return OK or the segment ran out; it pauses the task first. At the end,
// a segment seek gets segment-done (message and event) so the application can loop; otherwise EOS.
// NOT_LINKED and the fatal flows below EOS post an error and end the stream; FLUSHING only pauses.
void PauseOnFlow(FbRolDec* self, GstFlowReturn flow) {
  gst_pad_pause_task(TaskPad(self));
  if (flow == GST_FLOW_EOS) {
    DecoderState& s = *self->state;
    if (s.segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
      GstMessage* done = gst_message_new_segment_done(
          GST_OBJECT(self), GST_FORMAT_TIME,
          s.segment.stop != GST_CLOCK_TIME_NONE ? s.segment.stop : s.segment.duration);
      if (s.seek_seqnum != GST_SEQNUM_INVALID) gst_message_set_seqnum(done, s.seek_seqnum);
      gst_element_post_message(GST_ELEMENT(self), done);
      GstEvent* event = gst_event_new_segment_done(GST_FORMAT_TIME, s.segment.position);
      if (s.seek_seqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(event, s.seek_seqnum);
      gst_pad_push_event(self->srcpad, event);
    } else {
      GstEvent* eos = gst_event_new_eos();
      if (s.seek_seqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(eos, s.seek_seqnum);
      gst_pad_push_event(self->srcpad, eos);
    }
    return;
  }
  if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
    GST_ELEMENT_FLOW_ERROR(self, flow);
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
  }
}

// For exceptions inside the task: failed makes later loop runs and chain calls stop, and EOS ends
// the stream downstream.
void Fail(FbRolDec* self) {
  self->state->failed = true;
  gst_pad_pause_task(TaskPad(self));
  gst_pad_push_event(self->srcpad, gst_event_new_eos());
}

// Stream-start must precede caps, and both the first segment; this runs once per state because a
// new state starts with need_start set.
void SendStart(FbRolDec* self) {
  DecoderState& s = *self->state;
  gchar* id = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT(self), nullptr);
  GstEvent* start = gst_event_new_stream_start(id);
  g_free(id);
  gst_event_set_group_id(start, gst_util_group_id_next());
  gst_pad_push_event(self->srcpad, start);
  // The caps come from the fixed template, so nothing is negotiated.
  GstCaps* caps = gst_pad_get_pad_template_caps(self->srcpad);
  gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  s.need_start = false;
}

void SendSegment(FbRolDec* self) {
  DecoderState& s = *self->state;
  // The duration is filled in from the renderer here, so segments carry it only once loaded.
  s.segment.duration = SampleTime(s.renderer.TotalSamples());
  GstEvent* event = gst_event_new_segment(&s.segment);
  if (s.seek_seqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(event, s.seek_seqnum);
  gst_pad_push_event(self->srcpad, event);
}

// One task iteration on the source pad's thread: it sends the pending start and segment events,
// renders up to one buffer from the renderer's position toward the segment end, and pushes it.
// Exceptions are caught in Loop.
void LoopUnsafe(FbRolDec* self) {
  DecoderState& s = *self->state;
  if (s.failed) {
    gst_pad_pause_task(TaskPad(self));
    return;
  }
  // Nothing to play yet: the task waits until LoadFromAdapter starts it again.
  if (!s.loaded) {
    gst_pad_pause_task(TaskPad(self));
    return;
  }
  if (s.need_start) SendStart(self);
  if (s.need_segment) {
    SendSegment(self);
    s.need_segment = false;
  }

  int64_t end = s.renderer.TotalSamples();
  // The end is exclusive: TimeSample gives the first sample at or after stop, so every sample that
  // begins before stop is played.
  if (s.segment.stop != GST_CLOCK_TIME_NONE) end = std::min(end, TimeSample(s.segment.stop));
  const int64_t first = s.renderer.Position();
  // With 10000 samples left, want is 4096; with 100 left, it is 100; with none left, the stream
  // reaches its end.
  const int64_t want = std::min<int64_t>(kSamplesPerBuffer, end - first);
  if (want <= 0) {
    PauseOnFlow(self, GST_FLOW_EOS);
    return;
  }
  // Render may return fewer samples than asked; got sets the buffer's size and its times.
  const int64_t got = s.renderer.Render(s.samples.data(), want);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, static_cast<gsize>(got * 2), nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  // Each sample is written low byte first, as S16LE requires, whatever the host's byte order.
  for (int64_t i = 0; i < got; ++i) {
    const uint16_t v = static_cast<uint16_t>(s.samples[static_cast<size_t>(i)]);
    map.data[2 * i] = static_cast<guint8>(v & 0xFF);
    map.data[2 * i + 1] = static_cast<guint8>(v >> 8);
  }
  gst_buffer_unmap(buffer, &map);
  GST_BUFFER_PTS(buffer) = SampleTime(first);
  // The duration is a difference of rounded times, so consecutive buffers tile with no gap or
  // overlap.
  GST_BUFFER_DURATION(buffer) = SampleTime(first + got) - SampleTime(first);
  GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(first);
  GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(first + got);
  if (s.discont) {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    s.discont = false;
  }
  // The lock is needed because SrcQuery reads the position from another thread.
  GST_OBJECT_LOCK(self);
  s.segment.position = SampleTime(first + got);
  GST_OBJECT_UNLOCK(self);
  const GstFlowReturn flow = gst_pad_push(self->srcpad, buffer);
  if (flow != GST_FLOW_OK) PauseOnFlow(self, flow);
}

// The task's entry point; it keeps C++ exceptions from crossing GStreamer's C frames.
void Loop(gpointer data) {
  FbRolDec* self = FB_ROL_DEC(data);
  try {
    LoopUnsafe(self);
  } catch (const std::bad_alloc&) {
    GST_ELEMENT_ERROR(self, CORE, FAILED, ("Out of memory while playing the song"), (nullptr));
    Fail(self);
  } catch (...) {
    GST_ELEMENT_ERROR(self, CORE, FAILED, ("The song could not be played"), (nullptr));
    Fail(self);
  }
}

// Handles a time seek with a positive rate; other formats and zero or reverse rates are refused.
// It flushes downstream or pauses the task, then takes the stream lock so the loop is not
// mid-buffer. It applies the seek to a copy of the segment and restarts the task, returning
// whether the segment accepted the seek.
gboolean PerformSeek(FbRolDec* self, GstEvent* event) {
  DecoderState& s = *self->state;
  gdouble rate = 1.0;
  GstFormat format = GST_FORMAT_UNDEFINED;
  GstSeekFlags flags = GST_SEEK_FLAG_NONE;
  GstSeekType start_type = GST_SEEK_TYPE_NONE;
  GstSeekType stop_type = GST_SEEK_TYPE_NONE;
  gint64 start = 0;
  gint64 stop = 0;
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  if (format != GST_FORMAT_TIME || rate <= 0) return FALSE;
  const guint32 seqnum = gst_event_get_seqnum(event);
  const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  GstPad* task_pad = TaskPad(self);
  // Flush-start unblocks a push waiting downstream so the task lets go of the stream lock; without
  // a flush the task is only asked to pause after its current iteration.
  if (flush) {
    GstEvent* fs = gst_event_new_flush_start();
    gst_event_set_seqnum(fs, seqnum);
    gst_pad_push_event(self->srcpad, gst_event_ref(fs));
    gst_event_unref(fs);
  } else {
    gst_pad_pause_task(task_pad);
  }
  // Waits for the task's current iteration to end; the loop cannot run again until the unlock
  // below.
  GST_PAD_STREAM_LOCK(task_pad);
  GstSegment seeked;
  // Seeking a copy leaves the live segment untouched when the seek is refused.
  gst_segment_copy_into(&s.segment, &seeked);
  gboolean update = FALSE;
  const gboolean done =
      gst_segment_do_seek(&seeked, rate, format, flags, start_type, static_cast<guint64>(start),
                          stop_type, static_cast<guint64>(stop), &update);
  if (flush) {
    GstEvent* fs = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(fs, seqnum);
    gst_pad_push_event(self->srcpad, gst_event_ref(fs));
    gst_event_unref(fs);
  }
  if (done) {
    // Playback restarts at the seek's start; time is set to start so stream time reports the
    // song's position.
    seeked.position = seeked.start;
    seeked.time = seeked.start;
    GST_OBJECT_LOCK(self);
    s.segment = seeked;
    GST_OBJECT_UNLOCK(self);
    s.seek_seqnum = seqnum;
    s.discont = true;
    // The loop sends a fresh segment, carrying this seek's sequence number, before its next
    // buffer.
    s.need_segment = true;
    try {
      // Before loading, nothing is rendered here; LoadSong applies the stored position once the
      // song is in.
      if (s.loaded) s.renderer.Seek(TimeSample(static_cast<GstClockTime>(seeked.start)));
    } catch (...) {
      GST_ELEMENT_ERROR(self, CORE, FAILED, ("The song could not be played"), (nullptr));
      // failed makes the restarted task pause at once.
      s.failed = true;
    }
    if (flags & GST_SEEK_FLAG_SEGMENT) {
      GstMessage* msg = gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME,
                                                      static_cast<gint64>(seeked.start));
      gst_message_set_seqnum(msg, seqnum);
      gst_element_post_message(GST_ELEMENT(self), msg);
    }
  }
  // Before loading, the task stays stopped; LoadFromAdapter starts it.
  if (s.loaded) {
    gst_pad_start_task(task_pad, Loop, self, nullptr);
  }
  GST_PAD_STREAM_UNLOCK(task_pad);
  return done;
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  FbRolDec* self = FB_ROL_DEC(parent);
  // A state lost to a failed allocation cannot seek.
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK && self->state == nullptr) {
    gst_event_unref(event);
    return FALSE;
  }
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    const gboolean ok = PerformSeek(self, event);
    gst_event_unref(event);
    return ok;
  }
  // Everything else concerns the song as a whole, not its bytes upstream.
  if (GST_EVENT_TYPE(event) == GST_EVENT_QOS || GST_EVENT_TYPE(event) == GST_EVENT_NAVIGATION) {
    gst_event_unref(event);
    return FALSE;
  }
  // Other events take the default path, to the pad's internal links.
  return gst_pad_event_default(pad, parent, event);
}

// Answers duration, position and seeking in time from the decoder's own state; other queries, and
// every query when the state is gone, take the default path.
gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  FbRolDec* self = FB_ROL_DEC(parent);
  if (self->state == nullptr) return gst_pad_query_default(pad, parent, query);
  DecoderState& s = *self->state;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      GstFormat format;
      gst_query_parse_duration(query, &format, nullptr);
      // The duration is unknown until the song is loaded; the duration-changed message from
      // LoadSong invites a new query.
      if (format != GST_FORMAT_TIME || !s.loaded) return FALSE;
      gst_query_set_duration(query, GST_FORMAT_TIME,
                             static_cast<gint64>(SampleTime(s.renderer.TotalSamples())));
      return TRUE;
    }
    case GST_QUERY_POSITION: {
      GstFormat format;
      gst_query_parse_position(query, &format, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      GST_OBJECT_LOCK(self);
      const gint64 position = static_cast<gint64>(s.segment.position);
      GST_OBJECT_UNLOCK(self);
      gst_query_set_position(query, GST_FORMAT_TIME, position);
      return TRUE;
    }
    case GST_QUERY_SEEKING: {
      GstFormat format;
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      // Seekable in time even before loading, with the end -1 (unknown) until the song is in.
      const gint64 end = s.loaded ? static_cast<gint64>(SampleTime(s.renderer.TotalSamples())) : -1;
      gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0, end);
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

// Push mode: the song is gathered whole, then played from a task of our own.
bool LoadFromAdapter(FbRolDec* self) {
  DecoderState& s = *self->state;
  const gsize size = gst_adapter_available(s.adapter);
  std::vector<uint8_t> song(size);
  // An empty stream gives an empty vector; copying zero bytes is skipped.
  if (size > 0) gst_adapter_copy(s.adapter, song.data(), 0, size);
  gst_adapter_clear(s.adapter);
  if (!LoadSong(self, std::move(song))) {
    s.failed = true;
    // EOS ends the stream downstream after the error that LoadSong posted.
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
    return false;
  }
  // The source pad's task now plays; the result tells whether it started.
  return gst_pad_start_task(self->srcpad, Loop, self, nullptr);
}

// Gathers pushed buffers in the adapter until the whole song is in, known from upstream's byte
// size or else from EOS. After loading, further buffers get EOS so upstream stops; after a failure
// they get an error.
GstFlowReturn SinkChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
  FbRolDec* self = FB_ROL_DEC(parent);
  DecoderState& s = *self->state;
  try {
    if (s.loaded || s.failed) {
      gst_buffer_unref(buffer);
      return s.failed ? GST_FLOW_ERROR : GST_FLOW_EOS;
    }
    // Asked on each buffer until upstream answers; a source with no byte size keeps -1, and the
    // song then loads on EOS.
    if (s.upstream_size < 0) {
      gint64 size = -1;
      if (gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_BYTES, &size)) {
        s.upstream_size = size;
      }
    }
    gst_adapter_push(s.adapter, buffer);
    const gsize have = gst_adapter_available(s.adapter);
    // Checked after every push, so a stream is refused as soon as it outgrows the largest song.
    if (have > song::kMaxSongBytes) {
      GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The file is too large for a ROL song"), (nullptr));
      s.failed = true;
      return GST_FLOW_ERROR;
    }
    if (s.upstream_size > 0 && have >= static_cast<gsize>(s.upstream_size)) {
      // Once the whole song is present, EOS tells upstream that no more bytes are wanted.
      return LoadFromAdapter(self) ? GST_FLOW_EOS : GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
  } catch (...) {
    GST_ELEMENT_ERROR(self, CORE, FAILED, ("Out of memory while reading the song"), (nullptr));
    s.failed = true;
    return GST_FLOW_ERROR;
  }
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  FbRolDec* self = FB_ROL_DEC(parent);
  DecoderState& s = *self->state;
  switch (GST_EVENT_TYPE(event)) {
    // Upstream's EOS is not passed on: it starts the load, and the task sends its own EOS when the
    // song ends.
    case GST_EVENT_EOS: {
      gst_event_unref(event);
      // Already loaded by size in SinkChain, or already failed: nothing more to do.
      if (s.loaded || s.failed) return TRUE;
      try {
        LoadFromAdapter(self);
      } catch (...) {
        GST_ELEMENT_ERROR(self, CORE, FAILED, ("Out of memory while reading the song"), (nullptr));
        s.failed = true;
      }
      return TRUE;
    }
    case GST_EVENT_STREAM_START:
    case GST_EVENT_CAPS:
    case GST_EVENT_SEGMENT:
    case GST_EVENT_TAG:
    case GST_EVENT_FLUSH_START:
    case GST_EVENT_FLUSH_STOP:
      // Upstream's bytes and their times are not the song's; ours go out
      // from the task.
      gst_event_unref(event);
      return TRUE;
    default:
      return gst_pad_event_default(pad, parent, event);
  }
}

// Only push mode is offered; deactivating stops the task, waiting for its current loop to return.
gboolean SrcActivateMode(GstPad* pad, GstObject*, GstPadMode mode, gboolean active) {
  if (mode != GST_PAD_MODE_PUSH) return FALSE;
  return active ? TRUE : gst_pad_stop_task(pad);
}

// Leaves the state null when memory runs out: the state's members allocate
// in their constructors, which nothrow new does not cover.
void ResetState(FbRolDec* self) {
  // Drops the old state together with its adapter and any bytes gathered.
  delete self->state;
  self->state = nullptr;
  try {
    self->state = new DecoderState;
    self->state->adapter = gst_adapter_new();
  } catch (...) {
  }
}

// Going up, a missing state is made again, and the change fails if memory is still short. Going
// from PAUSED to READY, the state is replaced, so the next play starts from a fresh load.
GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  FbRolDec* self = FB_ROL_DEC(element);
  const bool rising = transition == GST_STATE_CHANGE_NULL_TO_READY ||
                      transition == GST_STATE_CHANGE_READY_TO_PAUSED;
  if (rising && self->state == nullptr) ResetState(self);
  if (rising && self->state == nullptr) {
    GST_ELEMENT_ERROR(self, CORE, FAILED, ("Out of memory"), (nullptr));
    return GST_STATE_CHANGE_FAILURE;
  }
  const GstStateChangeReturn ret =
      GST_ELEMENT_CLASS(fb_rol_dec_parent_class)->change_state(element, transition);
  // After the parent call the pads are inactive and the task has stopped, so nothing uses the old
  // state while it is replaced.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) ResetState(self);
  return ret;
}

void Finalize(GObject* object) {
  FbRolDec* self = FB_ROL_DEC(object);
  delete self->state;
  self->state = nullptr;
  G_OBJECT_CLASS(fb_rol_dec_parent_class)->finalize(object);
}

void fb_rol_dec_class_init(FbRolDecClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  object_class->finalize = Finalize;
  element_class->change_state = ChangeState;
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "ROL song decoder", "Codec/Decoder/Audio",
      "Plays ROL songs with an FM synthesiser and the instrument bank beside the song",
      "Flickbinder");
}

void fb_rol_dec_init(FbRolDec* self) {
  self->state = nullptr;
  // The state is made before the pads whose functions read it.
  ResetState(self);
  self->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
  gst_pad_set_chain_function(self->sinkpad, SinkChain);
  gst_pad_set_event_function(self->sinkpad, SinkEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_static_template(&src_template, "src");
  // The source pad answers caps queries with its template's fixed caps.
  gst_pad_use_fixed_caps(self->srcpad);
  gst_pad_set_activatemode_function(self->srcpad, SrcActivateMode);
  gst_pad_set_event_function(self->srcpad, SrcEvent);
  gst_pad_set_query_function(self->srcpad, SrcQuery);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
}

void TypeFind(GstTypeFind* find, gpointer) {
  try {
    const guint64 length = gst_type_find_get_length(find);
    const song::Peek peek = [find](int64_t offset, size_t size) -> const uint8_t* {
      return gst_type_find_peek(find, offset, static_cast<guint>(size));
    };
    const song::SongLikeness likeness =
        song::SniffSong(peek, length == 0 ? -1 : static_cast<int64_t>(length));
    // Structure alone, never a signature: below every real one.
    if (likeness == song::SongLikeness::kWhole) {
      gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_POSSIBLE + 5, kMediaType);
    } else if (likeness == song::SongLikeness::kPartly) {
      // A partial match suggests 15 below a whole one; any other likeness suggests nothing.
      gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_POSSIBLE - 10, kMediaType);
    }
  } catch (...) {
  }
}

// Registers the type finder, which also suggests for the .rol extension, and the decoder, both at
// marginal rank.
gboolean PluginInit(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(rol_debug, "fbroldec", 0, "ROL song decoder");
  GstCaps* caps = gst_caps_new_empty_simple(kMediaType);
  const gboolean found = gst_type_find_register(plugin, kMediaType, GST_RANK_MARGINAL, TypeFind,
                                                "rol", caps, nullptr, nullptr);
  gst_caps_unref(caps);
  // The plugin fails to load when either registration fails.
  return found &&
         gst_element_register(plugin, "fbroldec", GST_RANK_MARGINAL, fb_rol_dec_get_type());
}

}  // namespace

extern "C" {
// Exports the plugin descriptor that GStreamer looks for when it scans the library.
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, flickbinder,
                  "ROL songs: a type finder and a decoder", PluginInit, FB_VERSION, "MIT/X11",
                  "flickbinder", "file:///usr/share/doc/flickbinder/")
}
