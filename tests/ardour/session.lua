-- Builds the test session headless: 48 kHz, 120 BPM, one stereo track carrying the plug-in
-- (and the host probe before it), a factory program chosen through the host's presets and a
-- few parameters set through the host's controls, then records the dummy backend's input for
-- the wanted length so that the track has a region to play.
--
-- Environment: KAL_FORMAT (lv2 or vst3), KAL_SESSION_DIR, KAL_SESSION_NAME, KAL_SECONDS,
-- KAL_PLUGIN (LV2 URI or VST3 name), KAL_PROBE (LV2 URI or VST3 name, optional).

local format = assert(os.getenv("KAL_FORMAT"))
local sessionDir = assert(os.getenv("KAL_SESSION_DIR"))
local sessionName = assert(os.getenv("KAL_SESSION_NAME"))
local seconds = tonumber(assert(os.getenv("KAL_SECONDS")))
local pluginId = assert(os.getenv("KAL_PLUGIN"))
local probeId = os.getenv("KAL_PROBE")
local rate = 48000

local pluginType = (format == "lv2") and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3

-- The program and the host-side parameter writes, in plain units: the program's value of each
-- parameter and the value the host then sets. Under LV2 JUCE's parameters are the plug-in's
-- property controls (plain values); under VST3 they are normalised.
local program = "Lo-Fi Bounce"
local settings = {
  { id = "swing",    name = "Swing",       program = 20, plain = 0,  min = 0, max = 100 },
  { id = "lane7_a",  name = "Crush Bits",  program = 65, plain = 0,  min = 0, max = 100 },
  { id = "lane7_b",  name = "Crush Rate",  program = 50, plain = 0,  min = 0, max = 100 },
  { id = "lane9_a",  name = "Gate Length", program = 50, plain = 75, min = 0, max = 100 },
  { id = "lane11_a", name = "Pan Width",   program = 70, plain = 0,  min = 0, max = 100 },
}

local function fail(message)
  print("FAIL  ardour " .. format .. ": " .. message)
  os.exit(1)
end

AudioEngine:set_backend("None (Dummy)", "", "")
if not create_session(sessionDir, sessionName, rate) then fail("cannot create the session") end

local tm = Temporal.TempoMap.fetch_writable()
tm:set_tempo(Temporal.Tempo(120, 120, 4), Temporal.timepos_t(0))
Temporal.TempoMap.update(tm)

local tracks = Session:new_audio_track(2, 2, nil, 1, "Take", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front()

if probeId and probeId ~= "" then
  local probe = ARDOUR.LuaAPI.new_plugin(Session, probeId, pluginType, "")
  if probe:isnil() then fail("the host probe " .. probeId .. " is not found") end
  track:add_processor_by_index(probe, 0, nil, true)
end

local loadedAt = AudioEngine:processed_samples()
local proc = ARDOUR.LuaAPI.new_plugin(Session, pluginId, pluginType, program)
if proc:isnil() then fail("the plug-in " .. pluginId .. " is not found") end
track:add_processor_by_index(proc, 1, nil, true)
local plugin = proc:to_insert():plugin(0)
local preset = plugin:last_preset()
if not preset.valid or preset.label ~= program then fail("the preset \"" .. program .. "\" was not loaded") end
print("NOTE  ardour " .. format .. ": preset \"" .. preset.label .. "\" loaded through the host (" .. preset.uri .. ")")

-- The host's control for a parameter: the property control under LV2, the parameter control under VST3.
local function control(setting)
  local automatable = proc:to_automatable()
  for p in automatable:all_automatable_params():iter() do
    local ac = automatable:automation_control(p, false)
    local name = ac:name()
    if (format == "lv2" and name == "property-" .. pluginId .. ":" .. setting.id) or (format ~= "lv2" and name == setting.name) then
      return ac
    end
  end
  return nil
end

local function hostValue(s, plain)
  return (format == "lv2") and plain or (plain - s.min) / (s.max - s.min)
end

-- Under VST3 the host learns the program's values with the first block the plug-in processes
-- after loading it (JUCE's wrapper reports them as parameter changes then): a control set before
-- that block would be overwritten, and one set to the value the host wrongly believes it has
-- would not be sent. So the controls are set only once they show the program and the engine has
-- run two whole cycles since it was loaded. Under LV2 the preset is applied at once, and Ardour's
-- property controls do not follow the values the plug-in reports (they read 0 until set).
local function showsProgram()
  for _, s in ipairs(settings) do
    local ac = control(s)
    if not ac then fail("no host control for " .. s.id) end
    if math.abs(ac:get_value() - hostValue(s, s.program)) > 1e-4 then return false, s, ac:get_value() end
  end
  return true
end
-- Counted in the engine's cycles since the program was loaded, not in time, so that a loaded
-- machine that runs the engine slowly waits longer.
local cycle = Session:get_block_size()
local function cyclesSinceLoad() return (AudioEngine:processed_samples() - loadedAt) / cycle end
local shown, waitedMs = (format == "lv2"), 0
while not shown do
  local ok, s, value = showsProgram()
  if ok and cyclesSinceLoad() >= 2 then shown = true break end
  if not ok and cyclesSinceLoad() > 50 then
    fail(string.format("%d engine cycles after loading \"%s\" the host's control for %s still reads %g, not the program's %g: "
                       .. "the plug-in did not tell the host about the program's values",
                       math.floor(cyclesSinceLoad()), program, s.id, value, hostValue(s, s.program)))
  end
  if waitedMs >= 60000 then
    fail(string.format("the engine ran only %d cycles in a minute after the program was loaded", math.floor(cyclesSinceLoad())))
  end
  ARDOUR.LuaAPI.usleep(10000)
  waitedMs = waitedMs + 10
end
if format == "lv2" then
  local _, s, value = showsProgram()
  print(string.format("NOTE  ardour lv2: after the preset, the host's property controls read e.g. %s = %g (the program's %g)",
                      s and s.id or "all", value or 0, s and s.program or 0))
else
  print(string.format("NOTE  ardour vst3: the host's controls show the program's values after %d ms", waitedMs))
end

for _, s in ipairs(settings) do
  local ac = control(s)
  local value = hostValue(s, s.plain)
  ac:set_value(value, PBD.GroupControlDisposition.NoGroup)
  print(string.format("NOTE  ardour %s: host control \"%s\" set to %g, reads %g", format, ac:name(), value, ac:get_value()))
end
ARDOUR.LuaAPI.usleep(200000)

-- Record the dummy input for the wanted length (and a little more); the take files are
-- replaced by the test signal afterwards.
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
local wanted = math.floor(seconds * rate)
local waited = 0
while Session:transport_sample() < wanted + rate / 2 do
  if waited >= (seconds + 60) * 1000 then
    fail(string.format("the transport reached only sample %d of %d while recording", Session:transport_sample(), wanted + rate / 2))
  end
  ARDOUR.LuaAPI.usleep(50000)
  waited = waited + 50
end
-- The stop is a request the engine carries out in its own time (longer under load); record is
-- disabled only once the transport has stopped, or the take would end in a second region.
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
local stoppedMs = 0
while Session:transport_rolling() do
  if stoppedMs >= 60000 then fail("the transport did not stop within a minute of the request") end
  ARDOUR.LuaAPI.usleep(20000)
  stoppedMs = stoppedMs + 20
end
ARDOUR.LuaAPI.usleep(500000)
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
Session:disable_record(false, false)

local regions = 0
for r in track:playlist():region_list():iter() do
  regions = regions + 1
  print(string.format("NOTE  ardour %s: recorded region \"%s\" at %d, %d samples", format, r:name(), r:position():samples(), r:length():samples()))
end
if regions ~= 1 then fail("expected one recorded region, found " .. regions) end

-- The export covers the session range: exactly the wanted length from the first bar line.
local range = Session:locations():session_range_location()
range:set(Temporal.timepos_t(0), Temporal.timepos_t(wanted), 0)
Session:goto_start(false)

for _, s in ipairs(settings) do
  local value = control(s):get_value()
  if math.abs(value - hostValue(s, s.plain)) > 1e-4 then
    fail(string.format("after recording, the host's control for %s reads %g, not %g", s.id, value, hostValue(s, s.plain)))
  end
end

Session:save_state("", false, false, false, false, false)
close_session()
