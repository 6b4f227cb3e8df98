-- The smallest demo: a window, a background and a triangle. Escape ends it.
function setup()
  size(640, 480)
  windowTitle("hello")
  setupIsDone()
end

function draw(t)
  background(0.1, 0.1, 0.2, 1)
  fill(1, 0.5, 0, 1)
  triangle(-0.5, -0.5, 0, 0.5, -0.5, 0, 0, 0.5, 0)
end
