// The ROL song decoder: renders the whole song to raw audio with the
// driver's own synthesis, seekable anywhere. It runs inside media players:
// nothing here exits, prints or lets an exception out; every failure is a
// GStreamer error message.

#include "plugins/gstreamer/rol_decoder.h"

#include <gst/base/gstadapter.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "plugins/gstreamer/rol_typefind.h"
#include "song/bank_places.h"
#include "song/scheduler.h"
#include "song/song_render.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FB_TELL_THREAD_SANITIZER 1
#include <sanitizer/tsan_interface.h>
#endif
#endif

#ifndef FB_PACKAGE_BANK
#define FB_PACKAGE_BANK "/usr/share/flickbinder/standard.bnk"
#endif
namespace {

constexpr char kBankFile[] = "standard.bnk";
constexpr int64_t kSamplesPerBuffer = 4096;

GST_DEBUG_CATEGORY_STATIC(rol_debug);
#define GST_CAT_DEFAULT rol_debug

// What playing one song takes, made by the thread that loads the song and
// then handed to the source pad's task.
struct Playback {
  song::SongRenderer renderer;
  std::vector<int16_t> samples = std::vector<int16_t>(kSamplesPerBuffer);
};

// Everything of one element that is not GObject's. It is part of the
// instance, made in init and destroyed in finalize, and reset in place on the
// way down to READY: no thread can find it missing or freed. GStreamer calls
// the element from the application's thread (queries, seeks, state changes),
// from upstream's streaming thread (the song arriving) and from the source
// pad's task; each member belongs to one lock.
struct DecoderState {
  // The sink pad's stream lock, which GStreamer holds around the chain
  // function and serialized events: the song as upstream pushes it.
  enum class Gathering { kGathering, kLoaded, kFailed };
  Gathering gathering = Gathering::kGathering;
  GstAdapter* adapter = gst_adapter_new();
  int64_t upstream_size = -1;

  // The source pad's stream lock, which the task holds around each turn of
  // its loop: seeks stop the task and take it before they change anything,
  // the load takes it to hand the playback over, deactivation to reset.
  bool active = false;                 // the source pad is active: a task may run
  std::unique_ptr<Playback> playback;  // null until the song is in
  bool broken = false;                 // playing failed: nothing restarts the task
  bool need_start = true;              // stream-start and caps still to send
  bool need_segment = true;            // at the start and after a seek
  bool discont = true;
  guint32 seek_seqnum = GST_SEQNUM_INVALID;

  // The object lock, for queries from any thread. Changed only with the
  // source pad's stream lock held as well, so its holders read them freely.
  GstSegment segment{};
  GstClockTime duration = GST_CLOCK_TIME_NONE;  // known once the song is in

  // The object lock: seeks let in while the source pad is up. A seek
  // pushes flush-start and flush-stop through the pad; begun on an inactive
  // pad, its flush-start would still reach downstream but its flush-stop
  // would not, and the sink would stay flushing for good. So a seek starts
  // only on an active pad, and the pad goes down only once the seeks under
  // way have ended.
  bool taking_seeks = false;
  int seeks_under_way = 0;
  GCond seeks_ended;

  DecoderState() {
    gst_segment_init(&segment, GST_FORMAT_TIME);
    g_cond_init(&seeks_ended);
  }
  ~DecoderState() {
    g_cond_clear(&seeks_ended);
    g_object_unref(adapter);
  }
  DecoderState(const DecoderState&) = delete;
  DecoderState& operator=(const DecoderState&) = delete;
};

// A pad's stream lock for a scope.
class StreamLock {
 public:
  explicit StreamLock(GstPad* pad) : pad_(pad) { GST_PAD_STREAM_LOCK(pad_); }
  ~StreamLock() { GST_PAD_STREAM_UNLOCK(pad_); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  GstPad* pad_;
};

}  // namespace

extern "C" {

struct FbRolDec {
  GstElement parent;
  GstPad* sinkpad;
  GstPad* srcpad;
  DecoderState state;
};

struct FbRolDecClass {
  GstElementClass parent_class;
};
}

namespace {

GType fb_rol_dec_get_type();

// What queries read is under the object lock, a GLib mutex: a futex that
// ThreadSanitizer cannot see. Built with it, the element tells it where the
// lock is taken and left (the stream locks are pthread mutexes it sees).
#ifdef FB_TELL_THREAD_SANITIZER
void Acquired(void* lock) {
  __tsan_acquire(lock);
}
void Releasing(void* lock) {
  __tsan_release(lock);
}
#else
void Acquired(void*) {}
void Releasing(void*) {}
#endif

void LockObject(FbRolDec* self) {
  GST_OBJECT_LOCK(self);
  Acquired(GST_OBJECT_GET_LOCK(self));
}

void UnlockObject(FbRolDec* self) {
  Releasing(GST_OBJECT_GET_LOCK(self));
  GST_OBJECT_UNLOCK(self);
}

// Waits on `cond` with the object lock held, as g_cond_wait does.
void WaitObject(FbRolDec* self, GCond* cond) {
  Releasing(GST_OBJECT_GET_LOCK(self));
  g_cond_wait(cond, GST_OBJECT_GET_LOCK(self));
  Acquired(GST_OBJECT_GET_LOCK(self));
}

// Every entry point reaches the element through this. GLib hands a new
// element to other threads through its futexes too: this carries what init
// made over to them, for ThreadSanitizer.
FbRolDec* Decoder(gpointer object) {
  Acquired(object);
  return reinterpret_cast<FbRolDec*>(object);
}

G_DEFINE_TYPE(FbRolDec, fb_rol_dec, GST_TYPE_ELEMENT)

GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(plugins::gstreamer::kRolMediaType));
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "
                    "rate=(int)44100, channels=(int)1"));

// The song arrives pushed from upstream, always: a task of our own pulling
// it could start pushing before decodebin has exposed and linked our pad,
// and the first buffer would fail as not linked. Once the whole song is in,
// the source pad's task plays it.
bool StartPlayback(FbRolDec* self, std::unique_ptr<Playback> playback);

GstClockTime SampleTime(int64_t sample) {
  return gst_util_uint64_scale_int(static_cast<guint64>(sample), GST_SECOND, song::kRenderRate);
}

// The first sample at or after a time.
int64_t TimeSample(GstClockTime time) {
  return static_cast<int64_t>(
      gst_util_uint64_scale_int_ceil(time, song::kRenderRate, static_cast<gint>(GST_SECOND)));
}

// The folder of the file upstream reads, when it reads one.
std::string UpstreamFolder(FbRolDec* self) {
  std::string folder;
  GstQuery* query = gst_query_new_uri();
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
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
}

// Finds the bank and renders nothing yet: the song's length is known at once.
bool LoadSong(FbRolDec* self, std::vector<uint8_t> song) {
  // Beside the song when upstream reads a file, else the bank the user names
  // in place of the package's, else the package's.
  std::vector<std::string> beside;
  const std::string folder = UpstreamFolder(self);
  if (!folder.empty()) beside.push_back(folder + "/" + kBankFile);
  const gchar* named = g_getenv(song::kBankVariable);
  std::vector<uint8_t> bank;
  const song::BankSearch search =
      song::SearchBank(beside, named != nullptr ? named : "", FB_PACKAGE_BANK,
                       song::ReadingBankProbe(song::kMaxBankBytes, &bank));
  if (!search.found) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                      ("No instrument bank for the song: looked for %s",
                       song::DescribeBankSearch(search).c_str()),
                      ("a ROL song plays with the instruments of %s", kBankFile));
    return false;
  }
  const std::string bank_path = search.Path();
  // Opening walks the whole song: done before the playback is handed over,
  // so that seeks and queries meanwhile wait for nothing.
  auto playback = std::make_unique<Playback>();
  const int opened = playback->renderer.Open(std::move(song), std::move(bank));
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
  if (StartPlayback(self, std::move(playback))) PostDuration(self);
  return true;
}

void PauseOnFlow(FbRolDec* self, GstFlowReturn flow) {
  gst_pad_pause_task(self->srcpad);
  if (flow == GST_FLOW_EOS) {
    DecoderState& s = self->state;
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

// From the task, which holds the source pad's stream lock.
void Fail(FbRolDec* self) {
  self->state.broken = true;
  gst_pad_pause_task(self->srcpad);
  gst_pad_push_event(self->srcpad, gst_event_new_eos());
}

void SendStart(FbRolDec* self) {
  gchar* id = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT(self), nullptr);
  GstEvent* start = gst_event_new_stream_start(id);
  g_free(id);
  gst_event_set_group_id(start, gst_util_group_id_next());
  gst_pad_push_event(self->srcpad, start);
  GstCaps* caps = gst_pad_get_pad_template_caps(self->srcpad);
  gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  self->state.need_start = false;
}

void SendSegment(FbRolDec* self) {
  DecoderState& s = self->state;
  GstEvent* event = gst_event_new_segment(&s.segment);
  if (s.seek_seqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(event, s.seek_seqnum);
  gst_pad_push_event(self->srcpad, event);
  s.need_segment = false;
}

// One turn of the task, with the source pad's stream lock held.
void LoopUnsafe(FbRolDec* self) {
  DecoderState& s = self->state;
  if (s.playback == nullptr || s.broken) {
    gst_pad_pause_task(self->srcpad);
    return;
  }
  Playback& p = *s.playback;
  if (s.need_start) SendStart(self);
  if (s.need_segment) SendSegment(self);

  int64_t end = p.renderer.TotalSamples();
  if (s.segment.stop != GST_CLOCK_TIME_NONE) end = std::min(end, TimeSample(s.segment.stop));
  const int64_t first = p.renderer.Position();
  const int64_t want = std::min<int64_t>(kSamplesPerBuffer, end - first);
  if (want <= 0) {
    PauseOnFlow(self, GST_FLOW_EOS);
    return;
  }
  const int64_t got = p.renderer.Render(p.samples.data(), want);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, static_cast<gsize>(got * 2), nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  for (int64_t i = 0; i < got; ++i) {
    const uint16_t v = static_cast<uint16_t>(p.samples[static_cast<size_t>(i)]);
    map.data[2 * i] = static_cast<guint8>(v & 0xFF);
    map.data[2 * i + 1] = static_cast<guint8>(v >> 8);
  }
  gst_buffer_unmap(buffer, &map);
  GST_BUFFER_PTS(buffer) = SampleTime(first);
  GST_BUFFER_DURATION(buffer) = SampleTime(first + got) - SampleTime(first);
  GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(first);
  GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(first + got);
  if (s.discont) {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    s.discont = false;
  }
  LockObject(self);
  s.segment.position = SampleTime(first + got);
  UnlockObject(self);
  const GstFlowReturn flow = gst_pad_push(self->srcpad, buffer);
  if (flow != GST_FLOW_OK) PauseOnFlow(self, flow);
}

void Loop(gpointer data) {
  FbRolDec* self = Decoder(data);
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

// Hands a loaded song to the source pad and starts playing it; false when
// the pad went down meanwhile and the song is no longer wanted. Upstream's
// thread holds the sink pad's stream lock here: that lock is always taken
// before the source pad's, never after.
bool StartPlayback(FbRolDec* self, std::unique_ptr<Playback> playback) {
  DecoderState& s = self->state;
  const StreamLock lock(self->srcpad);
  if (!s.active) return false;
  // A seek that came before the song was in takes effect now.
  playback->renderer.Seek(TimeSample(static_cast<GstClockTime>(s.segment.position)));
  const GstClockTime duration = SampleTime(playback->renderer.TotalSamples());
  s.playback = std::move(playback);
  LockObject(self);
  s.duration = duration;
  s.segment.duration = duration;
  UnlockObject(self);
  return gst_pad_start_task(self->srcpad, Loop, self, nullptr);
}

// The source pad's part of the state as init leaves it, with its stream lock
// held and no task running.
void ResetPlayback(FbRolDec* self) {
  DecoderState& s = self->state;
  s.playback.reset();
  s.broken = false;
  s.need_start = true;
  s.need_segment = true;
  s.discont = true;
  s.seek_seqnum = GST_SEQNUM_INVALID;
  LockObject(self);
  gst_segment_init(&s.segment, GST_FORMAT_TIME);
  s.duration = GST_CLOCK_TIME_NONE;
  UnlockObject(self);
}

// From any thread. The task stops first (a flush unblocks it downstream),
// then everything changes under the stream lock the task holds while it runs.
// The pad is active throughout: it waits for the seek to end before going
// down.
gboolean Seek(FbRolDec* self, GstEvent* event) {
  DecoderState& s = self->state;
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
  if (flush) {
    GstEvent* fs = gst_event_new_flush_start();
    gst_event_set_seqnum(fs, seqnum);
    gst_pad_push_event(self->srcpad, fs);
  }
  gst_pad_pause_task(self->srcpad);
  const StreamLock lock(self->srcpad);
  gboolean done = FALSE;
  {
    GstSegment seeked;
    gst_segment_copy_into(&s.segment, &seeked);
    gboolean update = FALSE;
    done =
        gst_segment_do_seek(&seeked, rate, format, flags, start_type, static_cast<guint64>(start),
                            stop_type, static_cast<guint64>(stop), &update);
    if (done) {
      seeked.position = seeked.start;
      seeked.time = seeked.start;
      LockObject(self);
      s.segment = seeked;
      UnlockObject(self);
      s.seek_seqnum = seqnum;
      s.discont = true;
      s.need_segment = true;
      try {
        if (s.playback)
          s.playback->renderer.Seek(TimeSample(static_cast<GstClockTime>(seeked.start)));
      } catch (...) {
        GST_ELEMENT_ERROR(self, CORE, FAILED, ("The song could not be played"), (nullptr));
        s.broken = true;
      }
      if (flags & GST_SEEK_FLAG_SEGMENT) {
        GstMessage* msg = gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME,
                                                        static_cast<gint64>(seeked.start));
        gst_message_set_seqnum(msg, seqnum);
        gst_element_post_message(GST_ELEMENT(self), msg);
      }
    }
  }
  if (flush) {
    GstEvent* fs = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(fs, seqnum);
    gst_pad_push_event(self->srcpad, fs);
  }
  if (s.playback && !s.broken) gst_pad_start_task(self->srcpad, Loop, self, nullptr);
  return done;
}

gboolean PerformSeek(FbRolDec* self, GstEvent* event) {
  DecoderState& s = self->state;
  LockObject(self);
  const bool taken = s.taking_seeks;
  if (taken) ++s.seeks_under_way;
  UnlockObject(self);
  if (!taken) return FALSE;
  const gboolean done = Seek(self, event);
  LockObject(self);
  if (--s.seeks_under_way == 0) g_cond_broadcast(&s.seeks_ended);
  UnlockObject(self);
  return done;
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  FbRolDec* self = Decoder(parent);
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
  return gst_pad_event_default(pad, parent, event);
}

// From any thread: answered from what the object lock guards alone.
gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  FbRolDec* self = Decoder(parent);
  DecoderState& s = self->state;
  GstFormat format = GST_FORMAT_UNDEFINED;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      gst_query_parse_duration(query, &format, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      LockObject(self);
      const GstClockTime duration = s.duration;
      UnlockObject(self);
      if (duration == GST_CLOCK_TIME_NONE) return FALSE;
      gst_query_set_duration(query, GST_FORMAT_TIME, static_cast<gint64>(duration));
      return TRUE;
    }
    case GST_QUERY_POSITION: {
      gst_query_parse_position(query, &format, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      LockObject(self);
      const gint64 position = static_cast<gint64>(s.segment.position);
      UnlockObject(self);
      gst_query_set_position(query, GST_FORMAT_TIME, position);
      return TRUE;
    }
    case GST_QUERY_SEEKING: {
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      LockObject(self);
      const GstClockTime duration = s.duration;
      UnlockObject(self);
      gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0,
                            duration == GST_CLOCK_TIME_NONE ? -1 : static_cast<gint64>(duration));
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

// Push mode: the song is gathered whole, then played from a task of our own.
// In upstream's streaming thread, with the sink pad's stream lock held.
GstFlowReturn LoadFromAdapter(FbRolDec* self) {
  DecoderState& s = self->state;
  const gsize size = gst_adapter_available(s.adapter);
  std::vector<uint8_t> song(size);
  if (size > 0) gst_adapter_copy(s.adapter, song.data(), 0, size);
  gst_adapter_clear(s.adapter);
  if (!LoadSong(self, std::move(song))) {
    s.gathering = DecoderState::Gathering::kFailed;
    const StreamLock lock(self->srcpad);
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
    return GST_FLOW_ERROR;
  }
  s.gathering = DecoderState::Gathering::kLoaded;
  return GST_FLOW_EOS;
}

GstFlowReturn SinkChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
  FbRolDec* self = Decoder(parent);
  DecoderState& s = self->state;
  try {
    if (s.gathering != DecoderState::Gathering::kGathering) {
      gst_buffer_unref(buffer);
      return s.gathering == DecoderState::Gathering::kFailed ? GST_FLOW_ERROR : GST_FLOW_EOS;
    }
    if (s.upstream_size < 0) {
      gint64 size = -1;
      if (gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_BYTES, &size)) {
        s.upstream_size = size;
      }
    }
    gst_adapter_push(s.adapter, buffer);
    const gsize have = gst_adapter_available(s.adapter);
    if (have > song::kMaxSongBytes) {
      GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The file is too large for a ROL song"), (nullptr));
      s.gathering = DecoderState::Gathering::kFailed;
      return GST_FLOW_ERROR;
    }
    if (s.upstream_size > 0 && have >= static_cast<gsize>(s.upstream_size)) {
      return LoadFromAdapter(self);
    }
    return GST_FLOW_OK;
  } catch (...) {
    GST_ELEMENT_ERROR(self, CORE, FAILED, ("Out of memory while reading the song"), (nullptr));
    s.gathering = DecoderState::Gathering::kFailed;
    return GST_FLOW_ERROR;
  }
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  FbRolDec* self = Decoder(parent);
  DecoderState& s = self->state;
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS: {
      gst_event_unref(event);
      if (s.gathering != DecoderState::Gathering::kGathering) return TRUE;
      try {
        LoadFromAdapter(self);
      } catch (...) {
        GST_ELEMENT_ERROR(self, CORE, FAILED, ("Out of memory while reading the song"), (nullptr));
        s.gathering = DecoderState::Gathering::kFailed;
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

// Going down, the sink pad waits for upstream's thread to leave the element
// (it holds the stream lock while in it), then forgets what was gathered.
gboolean SinkActivateMode(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
  if (mode != GST_PAD_MODE_PUSH) return FALSE;
  if (!active) {
    DecoderState& s = Decoder(parent)->state;
    const StreamLock lock(pad);
    gst_adapter_clear(s.adapter);
    s.upstream_size = -1;
    s.gathering = DecoderState::Gathering::kGathering;
  }
  return TRUE;
}

// Going down, seeks are turned away and those under way end first; then the
// task stops for good before the playback is reset: once the pad is marked
// inactive, under the stream lock, a load still arriving does not start it
// again. Coming up, the reverse.
gboolean SrcActivateMode(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
  if (mode != GST_PAD_MODE_PUSH) return FALSE;
  FbRolDec* self = Decoder(parent);
  DecoderState& s = self->state;
  if (active) {
    {
      const StreamLock lock(pad);
      s.active = true;
    }
    LockObject(self);
    s.taking_seeks = true;
    UnlockObject(self);
    return TRUE;
  }
  LockObject(self);
  s.taking_seeks = false;
  while (s.seeks_under_way > 0) WaitObject(self, &s.seeks_ended);
  UnlockObject(self);
  gst_pad_pause_task(pad);
  {
    const StreamLock lock(pad);
    s.active = false;
    ResetPlayback(self);
  }
  return gst_pad_stop_task(pad);
}

void Finalize(GObject* object) {
  Decoder(object)->state.~DecoderState();
  G_OBJECT_CLASS(fb_rol_dec_parent_class)->finalize(object);
}

void fb_rol_dec_class_init(FbRolDecClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  object_class->finalize = Finalize;
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "ROL song decoder", "Codec/Decoder/Audio",
      "Plays ROL songs with an FM synthesiser and the instrument bank beside the song",
      "Flickbinder");
}

void fb_rol_dec_init(FbRolDec* self) {
  // Nothing in the state's construction can throw: it allocates only through
  // GLib, as the instance itself was.
  new (&self->state) DecoderState();
  self->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
  gst_pad_set_activatemode_function(self->sinkpad, SinkActivateMode);
  gst_pad_set_chain_function(self->sinkpad, SinkChain);
  gst_pad_set_event_function(self->sinkpad, SinkEvent);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_static_template(&src_template, "src");
  gst_pad_use_fixed_caps(self->srcpad);
  gst_pad_set_activatemode_function(self->srcpad, SrcActivateMode);
  gst_pad_set_event_function(self->srcpad, SrcEvent);
  gst_pad_set_query_function(self->srcpad, SrcQuery);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
  Releasing(self);
}

}  // namespace

namespace plugins::gstreamer {

bool RegisterRolDecoder(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(rol_debug, "fbroldec", 0, "ROL song decoder");
  return gst_element_register(plugin, "fbroldec", GST_RANK_MARGINAL, fb_rol_dec_get_type());
}

}  // namespace plugins::gstreamer
