-- stream: pictures timed by an audio stream's clock.
--
-- pulse.ogg (made by tools/make_stream_media) is 16 seconds at 120 beats a
-- minute: a beat every 500 ms, a bar every 2000 ms, eight bars. Bars 1-2 are
-- the intro, 3-6 the groove with chord stabs on the off-beats of beats 2 and
-- 4, bar 7 a breakdown without drums, bar 8 a build-up. Everything below is
-- timed by getMusicStreamTime, so it stays on the beat whatever the frame
-- rate. When the stream ends it is played again. Release Escape to quit.

local W, H = 800, 600
local BEAT_MS, BAR_MS, LENGTH_MS = 500, 2000, 16000

local song

function setup()
  size(W, H)
  windowTitle("vorami stream")
  song = loadMusicStream("pulse.ogg")   -- nil when it fails
  setupIsDone()                         -- a 3-second pause
  if song then playMusicStream(song) end
end

-- One colour per bar, in the order of the chords.
local BAR_COLOURS = {
  { 0.95, 0.35, 0.45 }, { 0.95, 0.65, 0.25 }, { 0.35, 0.85, 0.6 }, { 0.3, 0.6, 1.0 },
}

local function circle(x, y, radius, segments)
  beginShape(2)                          -- a line strip: close it by hand
  for i = 0, segments do
    local a = i * 2 * math.pi / segments
    vertex(x + radius * math.cos(a), y + radius * math.sin(a))
  end
  endShape()
end

-- A star of `points` points as a fan of triangles around its centre, white
-- in the middle and coloured at the tips (smooth shading blends between).
local function star(radius, inner, points, turn, c)
  beginShape(3)
  for i = 0, points * 2 - 1 do
    local a1, a2 = turn + i * math.pi / points, turn + (i + 1) * math.pi / points
    local r1 = i % 2 == 0 and radius or inner
    local r2 = i % 2 == 0 and inner or radius
    color(1, 1, 1, 1)
    vertex(0, 0)
    color(c[1], c[2], c[3], 1)
    vertex(r1 * math.cos(a1), r1 * math.sin(a1))
    vertex(r2 * math.cos(a2), r2 * math.sin(a2))
  end
  endShape()
end

local startMs

function draw(ms)
  -- The stream's own clock; without the stream, the frame clock stands in.
  local t
  if song then
    if isMusicStreamFinished(song) then playMusicStream(song) end   -- loop it
    t = getMusicStreamTime(song)
  else
    startMs = startMs or ms
    t = (ms - startMs) % LENGTH_MS
  end

  local beat = math.floor(t / BEAT_MS)            -- 0 .. 31
  local phase = (t % BEAT_MS) / BEAT_MS           -- 0 at the beat, up to 1
  local bar = math.floor(t / BAR_MS)              -- 0 .. 7
  local groove = bar >= 2 and bar <= 5
  local breakdown = bar == 6
  local kick = breakdown and 0 or (1 - phase) ^ 4 -- flash on every kick
  local c = BAR_COLOURS[bar % 4 + 1]

  background(c[1] * (0.08 + 0.12 * kick), c[2] * (0.08 + 0.12 * kick), c[3] * (0.08 + 0.12 * kick), 1)
  ortho()
  blending(1)                                     -- add up, weighted by alpha
  colorMode(1)

  -- Rings: one born on each of the last four beats, growing and fading.
  strokeWeight(4)
  for age = 0, 3 do
    local born = beat - age
    if born >= 0 and not breakdown then
      local life = (age + phase) / 4
      color(c[1], c[2], c[3], 0.8 * (1 - life))
      circle(0, 0, 60 + life * 340, 96)
    end
  end

  -- A star in the middle: one more point each bar, swelling with the kick,
  -- turning with the stream's time.
  local radius = 90 + 50 * kick
  star(radius, radius * 0.45, bar + 3, t * 0.0005, c)

  -- Chord stabs on the off-beats of beats 2 and 4: flashes in the corners.
  local inBar = t % BAR_MS
  for _, at in ipairs({ 750, 1750 }) do
    local since = inBar - at
    if groove and since >= 0 and since < 250 then
      local a = 0.8 * (1 - since / 250)
      color(c[1], c[2], c[3], a)
      for _, sx in ipairs({ -1, 1 }) do
        for _, sy in ipairs({ -1, 1 }) do
          local x, y = sx * (W / 2 - 90), sy * (H / 2 - 90)
          beginShape(5)
          vertex(x - 50, y - 50) vertex(x + 50, y - 50) vertex(x + 50, y + 50) vertex(x - 50, y + 50)
          endShape()
        end
      end
    end
  end

  -- The breakdown: sixteen dots light up one by one with the arpeggio.
  if breakdown then
    local step = math.floor((t % BAR_MS) / (BEAT_MS / 4))
    pointSize(10)
    beginShape(0)
    for i = 0, 15 do
      local on = i <= step
      color(1, 1, 1, on and 0.9 or 0.15)
      vertex(-300 + i * 40, -120)
    end
    endShape()
  end

  -- The bar counter and the time line along the bottom.
  noBlending()
  for b = 0, 7 do
    if b == bar then color(c[1], c[2], c[3], 1) else color(0.3, 0.3, 0.35, 1) end
    beginShape(5)
    local x = -W / 2 + 40 + b * 30
    vertex(x, -H / 2 + 40) vertex(x + 22, -H / 2 + 40) vertex(x + 22, -H / 2 + 62) vertex(x, -H / 2 + 62)
    endShape()
  end
  strokeWeight(4)
  color(0.3, 0.3, 0.35, 1)
  line(-W / 2 + 40, -H / 2 + 24, 0, W / 2 - 40, -H / 2 + 24, 0)
  color(1, 1, 1, 1)
  line(-W / 2 + 40, -H / 2 + 24, 0, -W / 2 + 40 + (W - 80) * t / LENGTH_MS, -H / 2 + 24, 0)
  restoreProjection()
end
