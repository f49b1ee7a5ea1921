// Ten ParamEq bands in a row over raw 48 kHz stereo 16-bit audio, as the audio chain runs them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <atlbase.h>
#include <dmort.h>
#include <dsound.h>
#include <mediaobj.h>
#include <mmreg.h>
#include <uuids.h>

#include "BenchCommands.h"
#include "zp/dmo/MediaBuffer.h"

namespace {

// Gives input and output the same format, since each band's result is written over its own input
// and then feeds the next band.
bool SetPcmTypes(IMediaObject* dmo) {
    DMO_MEDIA_TYPE mt{};
    if (FAILED(MoInitMediaType(&mt, sizeof(WAVEFORMATEX)))) return false;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.bFixedSizeSamples = TRUE;
    // One stereo frame: 2 channels of 2 bytes; nBlockAlign has to agree.
    mt.lSampleSize = 4;
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat);
    wfx->wFormatTag = WAVE_FORMAT_PCM;
    wfx->nChannels = 2;
    wfx->nSamplesPerSec = 48000;
    wfx->wBitsPerSample = 16;
    wfx->nBlockAlign = 4;
    wfx->nAvgBytesPerSec = 48000 * 4;
    wfx->cbSize = 0;
    bool ok = SUCCEEDED(dmo->SetInputType(0, &mt, 0)) && SUCCEEDED(dmo->SetOutputType(0, &mt, 0));
    // Reached whether or not the types were accepted, because MoInitMediaType allocated the format
    // block.
    MoFreeMediaType(&mt);
    return ok;
}

}  // namespace

// Loads the whole file and sets up the bands before the clock starts, so the figure covers
// filtering alone. Each failing step returns its own nonzero code and leaves figure unset.
int BenchParamEq(int argc, char** argv, double& figure) {
    if (argc < 1) return 2;
    CoInitialize(nullptr);
    FILE* f = std::fopen(argv[0], "rb");
    if (!f) return 3;
    std::vector<BYTE> audio;
    BYTE chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) audio.insert(audio.end(), chunk, chunk + n);
    std::fclose(f);
    // Drops a trailing partial frame: 10 bytes become 8.
    audio.resize(audio.size() / 4 * 4);

    const float centres[10] = {80, 160, 320, 640, 1000, 2000, 4000, 8000, 12000, 16000};
    // The gains of the peer's ten bands (none 0 dB, which a band passes through untouched).
    const float gains[10] = {2, 1.5f, 1, 0.5f, 0.25f, -0.5f, -1, 1.5f, 2, 2.5f};
    std::vector<CComPtr<IMediaObject>> bands;
    std::vector<CComPtr<IMediaObjectInPlace>> inPlaces;
    for (int i = 0; i < 10; ++i) {
        CComPtr<IMediaObject> dmo;
        if (FAILED(CoCreateInstance(GUID_DSFX_STANDARD_PARAMEQ, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                                    reinterpret_cast<void**>(&dmo))) ||
            !SetPcmTypes(dmo))
            return 4;
        CComQIPtr<IDirectSoundFXParamEq> eq(dmo);
        // Centre, bandwidth in semitones (12 is one octave) and gain in dB.
        DSFXParamEq p{centres[i], 12.0f, gains[i]};
        if (!eq || FAILED(eq->SetAllParameters(&p))) return 5;
        bands.push_back(dmo);
        // Stored even when the query yields null, so that both vectors share one index; null
        // selects the ProcessInput path below.
        inPlaces.push_back(CComQIPtr<IMediaObjectInPlace>(dmo));
    }

    // 100 ms blocks, as the graph delivers them.
    const size_t block = 48000 / 10 * 4;
    auto start = std::chrono::steady_clock::now();
    for (size_t off = 0; off < audio.size(); off += block) {
        // The last block may be shorter: 50000 bytes run as 19200, 19200 and 11600.
        DWORD len = static_cast<DWORD>(std::min(block, audio.size() - off));
        // The bands run in series on the same bytes, so each one filters what the previous one
        // left there.
        for (size_t b = 0; b < bands.size(); ++b) {
            IMediaObject* dmo = bands[b];
            if (IMediaObjectInPlace* inPlace = inPlaces[b]) {
                inPlace->Process(len, audio.data() + off, 0, 0);
                continue;
            }
            CComPtr<IMediaBuffer> in;
            // Attach takes over the reference from Wrap without adding another.
            in.Attach(zp::dmo::MediaBuffer::Wrap(audio.data() + off, len, len, nullptr));
            if (FAILED(dmo->ProcessInput(0, in, 0, 0, 0))) return 6;
            CComPtr<IMediaBuffer> out;
            // The output covers the same memory as the input but starts with length 0, so the
            // result replaces the source samples.
            out.Attach(zp::dmo::MediaBuffer::Wrap(audio.data() + off, len, 0, nullptr));
            DMO_OUTPUT_DATA_BUFFER odb{};
            odb.pBuffer = out;
            DWORD status = 0;
            if (FAILED(dmo->ProcessOutput(0, 1, &odb, &status))) return 7;
        }
    }
    figure = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 0;
}
