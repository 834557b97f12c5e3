#!/usr/bin/env python3
"""Turns the results scripts/bench collected into docs/PERFORMANCE.md: the
machine, how noisy it was, and one table of figure, target, peer and ratio.
Usage: report.py RESULTS_DIR OUTPUT_MD REPS PACE_REPS PACE_SECONDS"""
import json
import os
import statistics
import sys

PERIOD_MS = 1000.0 / 41.0  # the pacing promise: more than 1/41 s a pass

results, output = sys.argv[1], sys.argv[2]
reps, pace_reps, pace_s = int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]


def load_gbench(name):
    """{benchmark: {aggregate: entry}} of one Google Benchmark JSON file."""
    path = os.path.join(results, name + ".json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        base = b.get("run_name", b["name"]).split("/")[0]
        out.setdefault(base, {})[b.get("aggregate_name", "")] = b
    return out


SCALE = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def ms(bench, which="median", field="real_time"):
    """A benchmark's time in ms, or None when it did not run."""
    entry = bench.get(which)
    if entry is None:
        return None
    return entry[field] * SCALE[entry["time_unit"]]


def cv(bench):
    entry = bench.get("cv")
    return None if entry is None else entry["real_time"] * 100.0


gb = {n: load_gbench(n) for n in
      ("frame", "frame_null", "decode", "ogg_loop", "bandwidth", "render_gl",
       "render_sw", "level_load", "demo")}

pace = []
path = os.path.join(results, "pace.jsonl")
if os.path.exists(path):
    with open(path) as f:
        pace = [json.loads(line) for line in f if line.strip()]


def pace_median(setup, program, pick):
    values = [pick(r) for r in pace
              if r["setup"] == setup and r["as"] == program]
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, digits=2, unit=""):
    if value is None:
        return "—"
    return f"{value:.{digits}f}{unit}"


def ratio(a, b):
    if a is None or b is None or b == 0:
        return "—"
    return f"{a / b:.2f}"


def verdict(ok):
    return "—" if ok is None else ("yes" if ok else "**no**")


rows = []  # figure, ours, target, peer, peer value, ratio, met


def row(figure, ours, target, peer, peer_value, r, met):
    rows.append((figure, ours, target, peer, peer_value, r, verdict(met)))


# ---- the frame ---------------------------------------------------------------
f = ms(gb["frame"].get("BM_UpdateFrame", {}))
fn = ms(gb["frame_null"].get("BM_UpdateFrame", {}))
row("Frame: `UpdateFrame`, headless backend, 40 particles (µs)",
    fmt(f and f * 1e3, 1), "≤ 10", "same frame on a runtime that records nothing",
    fmt(fn and fn * 1e3, 1), ratio(f, fn), None if f is None else f * 1e3 <= 10)
fr = ms(gb["frame"].get("BM_UpdateFrameRecorded", {}))
row("Frame with the tests' call record kept (µs)",
    fmt(fr and fr * 1e3, 1), "—", "the same frame without the record",
    fmt(f and f * 1e3, 1), ratio(fr, f), None)

# ---- the render ------------------------------------------------------------------
def render(renderer):
    b = gb["render_" + renderer]
    return {k: ms(b.get(k, {})) for k in
            ("BM_Frame", "BM_FrameNoPresent", "BM_Hud", "BM_OffscreenTile",
             "BM_RestartLevel", "BM_RestartPass", "BM_FrameAfterRestart")}


sw, gl = render("sw"), render("gl")
row("Render: whole frame at 1920 × 1080, software renderer (ms)",
    fmt(sw["BM_Frame"]), "≤ 4", "SDL's opengl renderer on llvmpipe",
    fmt(gl["BM_Frame"]), ratio(sw["BM_Frame"], gl["BM_Frame"]),
    None if sw["BM_Frame"] is None else sw["BM_Frame"] <= 4)
row("Render: the same frame without its present, software (ms)",
    fmt(sw["BM_FrameNoPresent"]), "—", "opengl, without present",
    fmt(gl["BM_FrameNoPresent"]),
    ratio(sw["BM_FrameNoPresent"], gl["BM_FrameNoPresent"]), None)
row("Render: HUD step (draw onto its sprite, upload, show), software (ms)",
    fmt(sw["BM_Hud"], 3), "—", "opengl", fmt(gl["BM_Hud"], 3),
    ratio(sw["BM_Hud"], gl["BM_Hud"]), None)
off = sw["BM_OffscreenTile"]
per_frame = None if off is None else off * 250  # ~250 of 278 tiles off-screen
row("Off-screen tile draw, clip included, software (ns)",
    fmt(off and off * 1e6, 1), "next to nothing",
    "share of a software frame for ~250 such draws",
    fmt(None if per_frame is None or not sw["BM_Frame"]
        else 100 * per_frame / sw["BM_Frame"], 3, " %"),
    "—", None if per_frame is None or not sw["BM_Frame"]
    else per_frame / sw["BM_Frame"] < 0.01)

# ---- restart --------------------------------------------------------------------------
decode = gb["decode"]
png_ms = ms(decode.get("BM_PngOurs", {}))
for renderer, r in (("software", sw), ("opengl", gl)):
    # A present that blocks (opengl's swap) can hide the restart's work in
    # the difference; RestartLevel alone is the least a restart adds.
    extra = None
    if r["BM_RestartPass"] is not None and r["BM_Frame"] is not None:
        extra = r["BM_RestartPass"] - r["BM_Frame"]
        if r["BM_RestartLevel"] is not None:
            extra = max(extra, r["BM_RestartLevel"])
    row(f"Restart: what a restart adds to its pass (free, reload, build, "
        f"show), {renderer} (ms; at least `RestartLevel` alone)", fmt(extra), "≤ 3",
        "decoding the eight sheets alone", fmt(png_ms), ratio(extra, png_ms),
        None if extra is None else extra <= 3)
row("Restart: `RestartLevel` alone (free, read the eight files, build), "
    "software (ms)",
    fmt(sw["BM_RestartLevel"], 3), "—", "decoding the eight sheets alone",
    fmt(png_ms), ratio(sw["BM_RestartLevel"], png_ms), None)
row("Restart: the first frame of the restarted level, software (ms)",
    fmt(sw["BM_FrameAfterRestart"]), "—", "a frame of the level played on",
    fmt(sw["BM_Frame"]), ratio(sw["BM_FrameAfterRestart"], sw["BM_Frame"]),
    None)

# ---- decoding ---------------------------------------------------------------------------
def rate(bench, key):
    entry = bench.get("median")
    return None if entry is None else entry.get(key)


png_ours = rate(decode.get("BM_PngOurs", {}), "bytes_per_second")
png_peer = rate(decode.get("BM_PngSimplified", {}), "bytes_per_second")
row("PNG decoding, the eight sheets (MB of RGBA pixels per s)",
    fmt(png_ours and png_ours / 1e6, 0), "—", "libpng's simplified API",
    fmt(png_peer and png_peer / 1e6, 0), ratio(png_ours, png_peer), None)
ogg_ours = rate(decode.get("BM_OggOurs", {}), "realtime")
ogg_peer = rate(decode.get("BM_OggPlainVorbisfile", {}), "realtime")
row("Ogg Vorbis decoding, snd/hsound.ogg (× real time)",
    fmt(ogg_ours, 0), "≥ 200", "a bare `ov_read` loop", fmt(ogg_peer, 0),
    ratio(ogg_ours, ogg_peer), None if ogg_ours is None else ogg_ours >= 200)

# ---- map files ----------------------------------------------------------------------
for tail, what, lib in (("tmx_csv_201", "TMX, CSV data", "pugixml"),
                        ("json_array_201", "JSON, data as an array",
                         "nlohmann-json")):
    ours = ms(gb["level_load"].get("BM_Level_" + tail, {}))
    peer = ms(gb["level_load"].get("BM_LevelLibraryOnly_" + tail, {}))
    row(f"Map file 201 × 201, {what}: read and checked, from memory (µs)",
        fmt(ours and ours * 1e3, 0), "—", f"{lib}'s parse of the bytes alone",
        fmt(peer and peer * 1e3, 0), ratio(ours, peer), None)

# ---- demos ---------------------------------------------------------------------------
demo = gb["demo"]
replay = demo.get("BM_ReplayTenMinutes", {})
replay_rate = rate(replay, "passes/s")
row("Demo replay: ten minutes on level 2 through Main, headless backend "
    "(passes per s)", fmt(replay_rate, 0), "≥ 2400",
    "the game's own pace", "40", ratio(replay_rate, 40.0),
    None if replay_rate is None else replay_rate >= 2400)
row("Demo replay: the whole ten-minute demo (ms)", fmt(ms(replay), 0), "—",
    "—", "—", "—", None)
demo_bytes = rate(replay, "file_bytes")
row("Demo file: ten minutes of play (KB)",
    fmt(demo_bytes and demo_bytes / 1000, 1), "< 100", "—", "—", "—",
    None if demo_bytes is None else demo_bytes < 100000)
for bench, what in (("BM_ReadTenMinuteDemo", "reading the ten-minute file"),
                    ("BM_StateHash", "one checkpoint's state hash"),
                    ("BM_RecordOnePass", "recording one pass, written to "
                     "the file")):
    value = ms(demo.get(bench, {}))
    row(f"Demo: {what} (µs)", fmt(value and value * 1e3, 2), "—", "—", "—",
        "—", None)

# ---- the whole game ------------------------------------------------------------------
def med(setup, program, pick):
    return pace_median(setup, program, pick)


def flip(key):
    return lambda r: r["flip"][key]


def cpu_of(r):
    return r["cpu"] * 100


def rss_of(r):
    return r["rss_max_kb"] / 1024


name = "1920 × 1080, the game's pick"
mean = med("hd", "quibbo", flip("mean_ms"))
sleep_mean = med("hd", "quibbo_sleeponly", flip("mean_ms"))
row(f"Pacing, {name}: mean interval (ms)", fmt(mean, 3),
    f"{PERIOD_MS:.3f} ± 0.5 %", "sleep-only build", fmt(sleep_mean, 3),
    ratio(mean, sleep_mean),
    None if mean is None else abs(mean / PERIOD_MS - 1) <= 0.005)
short = med("hd", "quibbo", flip("shorter"))
row(f"Pacing, {name}: intervals not longer than 1/41 s (count)",
    fmt(short, 0), "0", "busy-wait build",
    fmt(med("hd", "quibbo_busywait", flip("shorter")), 0), "—",
    None if short is None else short == 0)
p99 = med("hd", "quibbo", flip("p99_ms"))
sleep_p99 = med("hd", "quibbo_sleeponly", flip("p99_ms"))
row(f"Pacing, {name}: p99 interval (ms)", fmt(p99, 3),
    f"≤ {PERIOD_MS + 1.5:.3f}", "sleep-only build", fmt(sleep_p99, 3),
    ratio(p99, sleep_p99), None if p99 is None else p99 <= PERIOD_MS + 1.5)
sd = med("hd", "quibbo", flip("sd_ms"))
sd_sleep = med("hd", "quibbo_sleeponly", flip("sd_ms"))
row(f"Pacing, {name}: jitter, sd of the interval (ms)", fmt(sd, 3),
    "well below the sleep-only build's", "sleep-only build",
    fmt(sd_sleep, 3), ratio(sd, sd_sleep),
    None if sd is None or sd_sleep is None else sd <= 0.5 * sd_sleep)
present_sd = med("hd", "quibbo", lambda r: r["done"]["sd_ms"])
sleep_present_sd = med("hd", "quibbo_sleeponly", lambda r: r["done"]["sd_ms"])
row(f"Pacing, {name}: sd of the interval between present returns (ms)",
    fmt(present_sd, 3), "—", "sleep-only build", fmt(sleep_present_sd, 3),
    ratio(present_sd, sleep_present_sd), None)


def call(key):
    return lambda r: r["call"][key]


# At the present call itself, where the frame is handed to the display:
# full screen and in a window, at scales 1 and 2, beside the wait's end.
for setup, label in (("hd", "1920 × 1080 full screen, the default scale (2)"),
                     ("hd_scale1", "1920 × 1080 full screen, `--scale=1`"),
                     ("hd_window", "1280 × 720 window, scale 1"),
                     ("hd_window_scale2", "1280 × 720 window, `--scale=2`")):
    call_sd = med(setup, "quibbo", call("sd_ms"))
    if call_sd is None:
        continue
    call_p99 = med(setup, "quibbo", call("p99_ms"))
    wait_sd = med(setup, "quibbo", flip("sd_ms"))
    wait_p99 = med(setup, "quibbo", flip("p99_ms"))
    row(f"Pacing at the present call, {label}: sd of the interval (ms)",
        fmt(call_sd, 3), "≤ 0.2", "where the wait ends", fmt(wait_sd, 3),
        ratio(call_sd, wait_sd), call_sd <= 0.2)
    row(f"Pacing at the present call, {label}: p99 interval (ms)",
        fmt(call_p99, 3), f"≤ {PERIOD_MS + 1.5:.3f}", "where the wait ends",
        fmt(wait_p99, 3), ratio(call_p99, wait_p99),
        None if call_p99 is None else call_p99 <= PERIOD_MS + 1.5)
cpu = med("hd", "quibbo", cpu_of)
cpu_scale1 = med("hd_scale1", "quibbo", cpu_of)
row(f"CPU, {name}: the default scale (2), % of one core", fmt(cpu, 0), "—",
    "`--scale=1`", fmt(cpu_scale1, 0), ratio(cpu, cpu_scale1), None)
for setup, label in (("hd_window", "the 1280 × 720 window, scale 1"),
                     ("hd_window_scale2", "the 1280 × 720 window, "
                      "`--scale=2`")):
    c = med(setup, "quibbo", cpu_of)
    if c is not None:
        row(f"CPU, {label}: % of one core", fmt(c, 0), "—",
            "full screen, the default scale", fmt(cpu, 0), ratio(c, cpu),
            None)
cpu_peer = med("hd", "pygame", cpu_of)
cpu_busy = med("hd", "quibbo_busywait", cpu_of)
row(f"CPU, {name}: all threads, % of one core", fmt(cpu, 0),
    "≤ 0.5 × the pygame peer's", "pygame peer, same frame, `Clock.tick(40)`",
    fmt(cpu_peer, 0), ratio(cpu, cpu_peer),
    None if cpu is None or cpu_peer is None else cpu <= 0.5 * cpu_peer)
row(f"CPU, {name}: all threads, % of one core", fmt(cpu, 0),
    "≤ 0.3 × busy-wait build's", "busy-wait build", fmt(cpu_busy, 0),
    ratio(cpu, cpu_busy),
    None if cpu is None or cpu_busy is None else cpu <= 0.3 * cpu_busy)
start = med("hd", "quibbo", lambda r: r["startup_ms"])
row(f"Start, {name}: launch to first presented frame (ms)", fmt(start, 0),
    "≤ 250", "the game on opengl (llvmpipe)",
    fmt(med("hd_gl", "quibbo", lambda r: r["startup_ms"]), 0), "—",
    None if start is None else start <= 250)
rss = med("hd", "quibbo", rss_of)
anon = med("hd", "quibbo", lambda r: r["rss_anon_kb"] / 1024)
row(f"Memory, {name}: resident, VmRSS (MB)", fmt(rss, 0), "≤ 40",
    "of which anonymous (heap, buffers)", fmt(anon, 0), ratio(anon, rss),
    None if rss is None else rss <= 40)
row(f"Memory, {name}: resident, VmRSS (MB)", fmt(rss, 0), "—",
    "pygame peer", fmt(med("hd", "pygame", rss_of), 0),
    ratio(rss, med("hd", "pygame", rss_of)), None)
gl_cpu = med("hd_gl", "quibbo", cpu_of)
row("CPU, 1920 × 1080, opengl on llvmpipe (`SDL_RENDER_DRIVER=opengl`, "
    "the pick before): % of one core", fmt(gl_cpu, 0), "—",
    "the game's pick", fmt(cpu, 0), ratio(gl_cpu, cpu), None)
gl_rss = med("hd_gl", "quibbo", rss_of)
row("Memory, 1920 × 1080, opengl on llvmpipe: VmRSS (MB)", fmt(gl_rss, 0),
    "—", "the game's pick", fmt(rss, 0), ratio(gl_rss, rss), None)
# levels/level2.tmx full screen and in the default window (F11), where the
# 960 x 540 game of the default scale is shown stretched to 1280 x 720: the
# game's CPU and the X server's, which copies the shown pixels.
cpu_full2 = med("hd_level2", "quibbo", cpu_of)
cpu_win2 = med("hd_level2_window", "quibbo", cpu_of)
row("CPU, 1920 × 1080, levels/level2.tmx, full screen: % of one core",
    fmt(cpu_full2, 0), "—", "the built-in level", fmt(cpu, 0),
    ratio(cpu_full2, cpu), None)
row("CPU, 1920 × 1080, levels/level2.tmx, in the default 1280 × 720 window "
    "(F11): % of one core", fmt(cpu_win2, 0), "≤ full screen's",
    "full screen, same level", fmt(cpu_full2, 0), ratio(cpu_win2, cpu_full2),
    None if cpu_win2 is None or cpu_full2 is None else cpu_win2 <= cpu_full2)


def xcpu_of(r):
    x = r.get("xserver_cpu")
    return None if x is None else (x + r["cpu"]) * 100


tot_full2 = med("hd_level2", "quibbo", xcpu_of)
tot_win2 = med("hd_level2_window", "quibbo", xcpu_of)
row("CPU, levels/level2.tmx in the default window: the game and the X "
    "server together, % of one core", fmt(tot_win2, 0), "≤ full screen's",
    "full screen, same level", fmt(tot_full2, 0), ratio(tot_win2, tot_full2),
    None if tot_win2 is None or tot_full2 is None else tot_win2 <= tot_full2)
peer_mean = med("hd", "pygame", flip("mean_ms"))
row("Pacing, pygame peer: mean interval (ms)", fmt(peer_mean, 3), "—",
    "the game", fmt(mean, 3), ratio(peer_mean, mean), None)

for setup, label in (("uhd", "3840 × 2160"),
                     ("uhd_scale1", "3840 × 2160, `--scale=1`")):
    m = med(setup, "quibbo", flip("mean_ms"))
    if m is None:
        continue
    c = med(setup, "quibbo", cpu_of)
    row(f"Pacing, {label}: mean interval (ms)", fmt(m, 3),
        f"{PERIOD_MS:.3f} ± 0.5 %", "1920 × 1080", fmt(mean, 3),
        ratio(m, mean), abs(m / PERIOD_MS - 1) <= 0.005)
    row(f"Pacing, {label}: p99 interval (ms)",
        fmt(med(setup, "quibbo", flip("p99_ms")), 3), "—", "1920 × 1080",
        fmt(p99, 3), ratio(med(setup, "quibbo", flip("p99_ms")), p99), None)
    row(f"CPU, {label}: % of one core", fmt(c, 0), "< 100", "1920 × 1080",
        fmt(cpu, 0), ratio(c, cpu), None if c is None else c < 100)
    row(f"Memory, {label}: VmRSS (MB)",
        fmt(med(setup, "quibbo", rss_of), 0), "—", "1920 × 1080", fmt(rss, 0),
        ratio(med(setup, "quibbo", rss_of), rss), None)

m8 = med("8k", "quibbo", flip("mean_ms"))
rate8 = None if not m8 else 1000.0 / m8
row("Passes a second, 7680 × 4320", fmt(rate8, 1), "41 (report)",
    "1920 × 1080", fmt(mean and 1000.0 / mean, 1), ratio(rate8, mean and 1000.0 / mean),
    None if rate8 is None else rate8 >= 40.8)
row("CPU, 7680 × 4320: % of one core", fmt(med("8k", "quibbo", cpu_of), 0),
    "report", "1920 × 1080", fmt(cpu, 0),
    ratio(med("8k", "quibbo", cpu_of), cpu), None)
bw = rate(gb["bandwidth"].get("BM_MemoryCopy", {}), "bytes_per_second")
screen8k = 7680 * 4320 * 4
# A frame passes over the whole screen's pixels at least three times: the
# clear writes them, and the present's image is read and written again by
# the X server; the draws come on top.
need = 3 * screen8k * 41
row("Memory bandwidth: memcpy of one 7680 × 4320 screen (GB/s copied)",
    fmt(bw and bw / 1e9, 1), "—",
    "bytes 41 frames at 7680 × 4320 move (3 passes over the screen) per s",
    fmt(need / 1e9, 1), ratio(bw, need), None)

# ---- noise ------------------------------------------------------------------------------------
def cvs():
    out = []
    for name, benches in gb.items():
        for bench, aggs in benches.items():
            c = cv(aggs)
            if c is not None:
                out.append((c, f"{name}/{bench}"))
    return sorted(out)


noise = cvs()
interval_spread = []
for setup in ("hd", "hd_gl", "hd_level2", "hd_level2_window", "uhd",
              "uhd_scale1", "8k"):
    values = [r["cpu"] * 100 for r in pace
              if r["setup"] == setup and r["as"] == "quibbo"]
    if len(values) > 1:
        interval_spread.append(f"{setup}: {min(values):.0f}–{max(values):.0f} %")
peer_values = [r["cpu"] * 100 for r in pace
               if r["setup"] == "hd" and r["as"] == "pygame"]
if len(peer_values) > 1:
    interval_spread.append(
        f"pygame peer: {min(peer_values):.0f}–{max(peer_values):.0f} %")


def read(name):
    p = os.path.join(results, name)
    return open(p).read().strip() if os.path.exists(p) else "?"


cpu_model = "?"
for line in read("lscpu.txt").splitlines():
    if line.startswith("Model name:"):
        cpu_model = line.split(":", 1)[1].strip()

with open(output, "w") as md:
    md.write("# Performance\n\n")
    md.write("Written by `scripts/bench`, which builds the benchmarks in "
             "Release and runs them all; rerun it to refresh this page. "
             "Every figure is a median: of "
             f"{reps} repetitions for the Google Benchmark figures, of "
             f"{pace_reps} runs of {pace_s} s (after 2 s of warm-up) for "
             "the whole game.\n\n")
    md.write("## Machine\n\n")
    md.write(f"- CPU: {cpu_model}, {read('nproc.txt')} cores\n")
    md.write(f"- Load average before: {read('load_before.txt')}; "
             f"after: {read('load_after.txt')}\n")
    if noise:
        md.write(f"- Noise: the coefficient of variation over repetitions "
                 f"was {noise[0][0]:.1f} % at best and {noise[-1][0]:.1f} % "
                 f"at worst ({noise[-1][1]}); median "
                 f"{statistics.median(c for c, _ in noise):.1f} %\n")
    if interval_spread:
        md.write("- The game's CPU over its runs: " +
                 "; ".join(interval_spread) + "\n")
    md.write("- Display: private Xvfb servers at 1920 × 1080, 3840 × 2160 "
             "and 7680 × 4320, depth 24, no window manager, no GPU: OpenGL "
             "there is Mesa's llvmpipe, so the game picks SDL's software "
             "renderer, shown from the window surface. The opengl rows set "
             "`SDL_RENDER_DRIVER=opengl`, SDL's own pick and the game's "
             "before. Sound: `SDL_AUDIODRIVER=dummy`, which still decodes "
             "in real time. The pygame peer (`bench/pygame_peer.py`, pygame "
             "as Debian ships it, its defaults) plays the game's tune the "
             "same way.\n")
    md.write(f"- A full run of `scripts/bench` took {read('seconds.txt')} s."
             "\n\n")
    md.write("## Results\n\n")
    md.write("| Figure | Ours | Target | Peer | Peer's | Ratio | Met |\n")
    md.write("|---|---|---|---|---|---|---|\n")
    for r in rows:
        md.write("| " + " | ".join(r) + " |\n")
    md.write("\nRatio is ours ÷ peer's. Pacing intervals are taken where "
             "`screen_flip`'s wait ends (the last performance-counter "
             "reading before the present), and at the present call itself "
             "(`SDL_RenderPresent`), by a shim "
             "preloaded into the unchanged game (`bench/present_shim.c`); "
             "the intervals between present returns show what the display "
             "side adds. The busy-wait and sleep-only builds are the same "
             "game with the other two waits compiled into `screen_flip`.\n")
    notes = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                         "NOTES.md")
    if os.path.exists(notes):
        md.write("\n" + open(notes).read())
