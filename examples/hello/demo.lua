-- hello: the smallest useful vorami demo.
-- A window, a background and a turning triangle. Release Escape to quit.
--
-- There is no setup function: the window is opened right here, while the
-- script first runs, and every frame goes straight to draw.

size(640, 480)
windowTitle("hello, vorami")

function draw(ms)
  background(0.08, 0.1, 0.2, 1)

  ortho()                          -- window pixels, origin in the middle, y up
  local turn = ms / 1000           -- one radian a second
  local r = 160
  local function corner(k)
    local a = turn + k * 2 * math.pi / 3
    return r * math.cos(a), r * math.sin(a), 0
  end
  local x1, y1, z1 = corner(0)
  local x2, y2, z2 = corner(1)
  local x3, y3, z3 = corner(2)

  fill(1, 0.55, 0.1, 1)            -- four numbers: with three, alpha would be 0
  stroke(1, 1, 1, 1)
  strokeWeight(3)
  triangle(x1, y1, z1, x2, y2, z2, x3, y3, z3)
  restoreProjection()              -- every ortho needs its restoreProjection
end
