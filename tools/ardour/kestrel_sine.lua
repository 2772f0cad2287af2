ardour {
	["type"]    = "dsp",
	name        = "Kestrel Test Sine",
	category    = "Utility",
	license     = "MIT",
	author      = "Kestrel",
	description = [[A 440 Hz sine at half scale on every channel, for rendering tests.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000
local phase = 0

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local inc = 2 * math.pi * 440 / rate
	for c = 1, #outs do
		local o = outs[c]:array ()
		local p = phase
		for i = 1, n_samples do
			o[i] = 0.5 * math.sin (p)
			p = p + inc
		end
	end
	phase = (phase + n_samples * inc) % (2 * math.pi)
end
