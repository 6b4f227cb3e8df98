-- showcase: a lit, fogged scene flown through in time with a tracker tune.
--
--   setup     a loading bar while the textures and the tune load
--   camera    a flight whose legs follow the tune's order list, eased by row
--   scene     a textured floor, boxes whose heights follow the spectrum, a
--             turning box in the middle, two lights and linear fog
--   sprites   glowing camera-facing sprites, blended, farthest first
--   overlay   spectrum bars, the logo and the song position in window pixels
--
-- The tune (tune.mod) and the textures (*.tga) are made by
-- tools/make_showcase_media. Release Escape to quit.

local W, H = 800, 600
local ROWS = 64
-- The tune plays at speed 6 and tempo 128: a row lasts 6 × 2.5 / 128 s.
local ROW_MS = 6 * 2500 / 128
-- Its order list; after the last order it goes on from order 1 (index 2 here).
local ORDERS = { 0, 1, 2, 3, 1, 2 }

local textures = {}
local tune

function setup()
  -- setupIsDone() below ends setting up, so this runs in one frame only.
  size(W, H)
  windowTitle("vorami showcase")
  perspective(60, W / H, 0.5, 120)   -- the default aspect would be 1.3

  local names = { "floor", "panel", "glow", "logo" }
  loading_progress_bar(0)
  for i, name in ipairs(names) do
    textures[name] = loadImage(name .. ".tga")   -- 0 when it fails
    loading_progress_bar(i / (#names + 1))
  end
  tune = loadMusicModule("tune.mod")             -- nil when it fails
  loading_progress_bar(1)

  setupIsDone()                                  -- a 3-second pause
  if tune then playMusicModule(tune) end         -- the tune starts with the pictures
end

------------------------------------------------------------------ timing

local lastOrder, lastRow, rowStartMs, startMs = -1, -1, 0, nil

-- Where the tune is: order, row, the fraction of the row gone by (for smooth
-- motion between rows), the pattern, and whether it has wrapped around.
local function songPosition(ms)
  startMs = startMs or ms
  if not tune then
    -- Without the tune, keep the same timing by the clock.
    local rows = (ms - startMs) / ROW_MS
    local order = math.floor(rows / ROWS)
    local wrapped = order >= #ORDERS
    if wrapped then order = 1 + (order - 1) % (#ORDERS - 1) end
    return order, math.floor(rows % ROWS), rows % 1, ORDERS[order + 1], wrapped
  end
  local order, row = getMusicModuleOrder(tune), getMusicModuleRow(tune)
  if order ~= lastOrder or row ~= lastRow then
    lastOrder, lastRow, rowStartMs = order, row, ms
  end
  local fraction = math.min((ms - rowStartMs) / ROW_MS, 0.999)
  return order, row, fraction, getMusicModulePattern(tune), isMusicModuleFinished(tune)
end

------------------------------------------------------------------ camera flight

-- One key per order: angle around the scene (degrees), distance, height.
local KEYS = {
  { -40, 34, 15 },  -- order 0, the intro: far and high
  { 0, 16, 5 },     -- order 1
  { 100, 12, 3 },
  { 190, 7, 13 },   -- order 3, the bridge: up above
  { 250, 17, 6 },
  { 320, 13, 3.5 },
}

-- Key k of the flight; past the last order the flight goes round again
-- from order 1, a full turn further.
local function key(k, wrapped)
  if k < 1 then
    return KEYS[1]
  elseif k == 1 and wrapped then
    local last = KEYS[#KEYS]
    return { last[1] - 360, last[2], last[3] }
  elseif k <= #KEYS then
    return KEYS[k]
  end
  local again = KEYS[k - #KEYS + 1]
  return { again[1] + 360, again[2], again[3] }
end

local function catmullRom(p0, p1, p2, p3, t)
  local t2, t3 = t * t, t * t * t
  return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (3 * p1 - p0 - 3 * p2 + p3) * t3)
end

local function cameraEye(order, progress, wrapped)
  local k0, k1, k2, k3 = key(order, wrapped), key(order + 1, wrapped), key(order + 2), key(order + 3)
  local angle = math.rad(catmullRom(k0[1], k1[1], k2[1], k3[1], progress))
  local distance = catmullRom(k0[2], k1[2], k2[2], k3[2], progress)
  local height = catmullRom(k0[3], k1[3], k2[3], k3[3], progress)
  return distance * math.cos(angle), height, distance * math.sin(angle)
end

------------------------------------------------------------------ geometry

-- A box standing on its centre point, turned by `turn` radians about the
-- vertical, with one texture on each face and a normal per face for the lights.
local FACES = {
  { 0, 0, 1, { -1, -1, 1 }, { 1, -1, 1 }, { 1, 1, 1 }, { -1, 1, 1 } },
  { 0, 0, -1, { 1, -1, -1 }, { -1, -1, -1 }, { -1, 1, -1 }, { 1, 1, -1 } },
  { 1, 0, 0, { 1, -1, 1 }, { 1, -1, -1 }, { 1, 1, -1 }, { 1, 1, 1 } },
  { -1, 0, 0, { -1, -1, -1 }, { -1, -1, 1 }, { -1, 1, 1 }, { -1, 1, -1 } },
  { 0, 1, 0, { -1, 1, 1 }, { 1, 1, 1 }, { 1, 1, -1 }, { -1, 1, -1 } },
  { 0, -1, 0, { -1, -1, -1 }, { 1, -1, -1 }, { 1, -1, 1 }, { -1, -1, 1 } },
}
local CORNER_ST = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }

local function box(cx, cy, cz, sx, sy, sz, turn)
  local c, s = math.cos(turn), math.sin(turn)
  beginShape(5)
  for _, face in ipairs(FACES) do
    normal(face[1] * c - face[3] * s, face[2], face[1] * s + face[3] * c)
    for corner = 1, 4 do
      local p = face[corner + 3]
      local x, y, z = p[1] * sx, p[2] * sy, p[3] * sz
      local st = CORNER_ST[corner]
      vertex(cx + x * c - z * s, cy + y, cz + x * s + z * c, st[1], st[2])
    end
  end
  endShape()
end

local TILE, TILES = 3, 12

local function floor()
  local half = TILE * TILES / 2
  beginShape(5)
  normal(0, 1, 0)
  for i = 0, TILES - 1 do
    for j = 0, TILES - 1 do
      local x, z = -half + i * TILE, -half + j * TILE
      vertex(x, 0, z, 0, 0)
      vertex(x, 0, z + TILE, 0, 1)
      vertex(x + TILE, 0, z + TILE, 1, 1)
      vertex(x + TILE, 0, z, 1, 0)
    end
  end
  endShape()
end

-- A square that always faces the camera: its corners are built from the
-- camera's right and up directions (right, up: unit vectors).
local function sprite(x, y, z, half, right, up)
  local rx, ry, rz = right[1] * half, right[2] * half, right[3] * half
  local ux, uy, uz = up[1] * half, up[2] * half, up[3] * half
  beginShape(5)
  vertex(x - rx - ux, y - ry - uy, z - rz - uz, 0, 0)
  vertex(x + rx - ux, y + ry - uy, z + rz - uz, 1, 0)
  vertex(x + rx + ux, y + ry + uy, z + rz + uz, 1, 1)
  vertex(x - rx + ux, y - ry + uy, z - rz + uz, 0, 1)
  endShape()
end

local function normalised(x, y, z)
  local length = math.sqrt(x * x + y * y + z * z)
  return { x / length, y / length, z / length }
end

------------------------------------------------------------------ spectrum

-- The spectrum in `count` bands spaced evenly in pitch, from key 5 (170 Hz)
-- to key 256 (11 kHz), each from 0 to 1. All keys share a floor that moves
-- with the loudness; key 512 (22 kHz, where the tune has no sound) shows it,
-- and what a band holds above it is the music's own shape. Keys 2 to 4 sit
-- below the floor, so the bands start above them.
local function bands(fft, count)
  local floor = fft[512]
  local result = {}
  for b = 1, count do
    local first = math.floor(5 * (256 / 5) ^ ((b - 1) / count))
    local last = math.max(first, math.floor(5 * (256 / 5) ^ (b / count)) - 1)
    local peak = 0
    for k = first, last do peak = math.max(peak, fft[k] - floor) end
    result[b] = math.min(1, 2.5 * peak)
  end
  return result
end

------------------------------------------------------------------ colours

-- One palette per pattern: the sky (and fog), the lamp, the side light.
local PALETTES = {
  [0] = { sky = { 0.02, 0.02, 0.07 }, lamp = { 1, 0.7, 0.4 }, side = { 0.2, 0.4, 1 } },
  [1] = { sky = { 0.06, 0.02, 0.09 }, lamp = { 1, 0.5, 0.8 }, side = { 0.2, 0.8, 1 } },
  [2] = { sky = { 0.01, 0.05, 0.08 }, lamp = { 0.5, 1, 0.7 }, side = { 1, 0.45, 0.3 } },
  [3] = { sky = { 0.07, 0.04, 0.02 }, lamp = { 1, 0.85, 0.5 }, side = { 0.55, 0.3, 1 } },
}

local function hue(h)
  return 0.5 + 0.5 * math.cos(h), 0.5 + 0.5 * math.cos(h - 2.094), 0.5 + 0.5 * math.cos(h + 2.094)
end

------------------------------------------------------------------ the frame

local SPRITES = 16

local function drawScene(ms, eye, pulse, spectrum, palette)
  local sky, lamp, side = palette.sky, palette.lamp, palette.side
  camera(eye[1], eye[2], eye[3], 0, 1.2, 0, 0, 1, 0)
  depthTest()

  -- Fog is measured from the origin of the scene: its edges fade out.
  fogMode(1)
  fogStartEnd(12, 30)
  fogColor(sky[1], sky[2], sky[3], 1)

  -- A lamp circling above the middle and a light from the side. Lighting
  -- ignores the current colour: the scene takes its colours from the lights.
  local a = ms * 0.0006
  lightEnabled(0, true)
  lightPosition(0, 6 * math.cos(a), 6, 6 * math.sin(a), 1)
  lightDiffuse(0, lamp[1], lamp[2], lamp[3], 1)
  lightAmbient(0, 0.3, 0.3, 0.36, 1)
  lightEnabled(1, true)
  lightPosition(1, -0.4, 0.7, 0.6, 0)
  local s = 0.6 + 0.4 * pulse
  lightDiffuse(1, side[1] * s, side[2] * s, side[3] * s, 1)
  lightAmbient(1, 0, 0, 0, 1)

  useTexture(textures.floor)
  floor()
  useTexture(textures.panel)
  for i = 1, 8 do
    local angle = (i - 1) * math.pi / 4
    local height = 0.3 + 2 * spectrum[i * 4]
    box(5.5 * math.cos(angle), height, 5.5 * math.sin(angle), 0.55, height, 0.55, -angle)
  end
  local grow = 1 + 0.2 * pulse
  box(0, 2 + 0.3 * math.sin(ms * 0.002), 0, grow, grow, grow, ms * 0.0008)
  noTexture()
  noLights()

  -- Glowing sprites, drawn after the solid scene and farthest first so the
  -- depth test keeps them behind the boxes but not behind each other.
  local forward = normalised(-eye[1], 1.2 - eye[2], -eye[3])
  local right = normalised(-forward[3], 0, forward[1])
  local up = normalised(right[2] * forward[3] - right[3] * forward[2],
                        right[3] * forward[1] - right[1] * forward[3],
                        right[1] * forward[2] - right[2] * forward[1])
  local sprites = {}
  for i = 1, SPRITES do
    local angle = ms * 0.0005 + i * 2 * math.pi / SPRITES
    local radius = 3 + 0.6 * math.sin(ms * 0.001 + i)
    local x, y, z = radius * math.cos(angle), 2 + 1.2 * math.sin(ms * 0.0013 + i * 0.7), radius * math.sin(angle)
    local dx, dy, dz = x - eye[1], y - eye[2], z - eye[3]
    sprites[i] = { x, y, z, dx * dx + dy * dy + dz * dz, i }
  end
  table.sort(sprites, function(p, q) return p[4] > q[4] end)
  blending(1)
  useTexture(textures.glow)
  for _, p in ipairs(sprites) do
    local r, g, b = hue(p[5] * 0.4 + ms * 0.0005)
    color(r, g, b, 0.55 + 0.45 * pulse)
    sprite(p[1], p[2], p[3], 1 + 0.4 * pulse, right, up)
  end
  noTexture()
  noBlending()
  fogMode(0)
  restoreProjection()
end

local function drawOverlay(order, row, fraction, spectrum)
  noDepthTest()
  ortho()                              -- pixels, origin in the middle, y up
  blending()

  -- Spectrum bars along the bottom, brighter towards their tops.
  local count = #spectrum
  local width = (W - 40) / count
  for b = 1, count do
    local x = -W / 2 + 20 + (b - 1) * width
    local height = 3 + 120 * spectrum[b]
    beginShape(5)
    color(0.1, 0.5, 0.9, 0.8)
    vertex(x, -H / 2 + 20)
    vertex(x + width - 3, -H / 2 + 20)
    color(0.9, 0.3, 0.8, 0.9)
    vertex(x + width - 3, -H / 2 + 20 + height)
    vertex(x, -H / 2 + 20 + height)
    endShape()
  end

  -- The logo in the top left corner. image() counts x and y in units of the
  -- picture's own size, so the corner point is divided by it.
  local lw, lh = 256, 32
  image(textures.logo, (-W / 2 + 8) / lw, (H / 2 - 12 - lh) / lh, lw, lh)

  -- The song position in the top right: one square per order, the current
  -- one lit, and a line growing through the pattern.
  for o = 0, #ORDERS - 1 do
    local x = W / 2 - 20 - (#ORDERS - o) * 22
    if o == order then color(1, 0.9, 0.4, 1) else color(1, 1, 1, 0.25) end
    beginShape(5)
    vertex(x, H / 2 - 34) vertex(x + 16, H / 2 - 34) vertex(x + 16, H / 2 - 18) vertex(x, H / 2 - 18)
    endShape()
  end
  color(1, 0.9, 0.4, 1)
  strokeWeight(2)
  local left = W / 2 - 20 - #ORDERS * 22
  line(left, H / 2 - 42, 0, left + (#ORDERS * 22 - 6) * (row + fraction) / ROWS, H / 2 - 42, 0)

  noBlending()
  restoreProjection()
end

function draw(ms)
  local order, row, fraction, pattern, wrapped = songPosition(ms)
  local palette = PALETTES[pattern] or PALETTES[1]
  local beat = (row % 4 + fraction) / 4           -- a beat is four rows
  local pulse = (1 - beat) ^ 3                    -- bright on the beat, then fading
  local spectrum = bands(getSoundFFT(), 48)       -- once per frame

  local sky = palette.sky
  background(sky[1], sky[2], sky[3], 1)
  colorMode(1)                                    -- smooth: lit and coloured gradients

  local x, y, z = cameraEye(order, (row + fraction) / ROWS, wrapped)
  drawScene(ms, { x, y, z }, pulse, spectrum, palette)
  drawOverlay(order, row, fraction, spectrum)
end
