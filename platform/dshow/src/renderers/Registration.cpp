// The renderers this library serves, registered with the class registry when it loads. Merit
// decides what the graph's Render picks: the Video Renderer for video, the audio renderer for
// sound. The VMR-9 and the Overlay Mixer are only made when asked for by class id.
#include "renderers/DSoundRenderer.h"
#include "renderers/OverlayMixer.h"
#include "renderers/VideoRenderer.h"
#include "renderers/Vmr9Renderer.h"
#include "zp/com/ClassRegistry.h"
#include "zp/dshow/Framework.h"

namespace zp::dshow {
namespace {

const com::ClassRegistration g_videoRenderer(CLSID_VideoRenderer, CLSCTX_INPROC_SERVER, &VideoRenderer::Create,
                                             u"Video Renderer", kFilterCategory, MERIT_PREFERRED + 1);
const com::ClassRegistration g_audioRenderer(CLSID_DSoundRender, CLSCTX_INPROC_SERVER, &DSoundRenderer::Create,
                                             u"Default DirectSound Device", kFilterCategory, MERIT_PREFERRED);
const com::ClassRegistration g_vmr9(CLSID_VideoMixingRenderer9, CLSCTX_INPROC_SERVER, &Vmr9Renderer::Create,
                                    u"Video Mixing Renderer 9", kFilterCategory, MERIT_DO_NOT_USE);
const com::ClassRegistration g_overlayMixer(CLSID_OverlayMixer, CLSCTX_INPROC_SERVER, &OverlayMixer::Create,
                                            u"Overlay Mixer", kFilterCategory, MERIT_DO_NOT_USE);

}  // namespace
}  // namespace zp::dshow
