// Anchors the procedures library so that it always has a translation unit.
namespace plova {
int app_library_anchor = 0;
}  // namespace plova
