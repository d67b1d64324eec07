// Anchors the resource library; the translations and icons are attached by qt_add_resources.
namespace quillfern {
int resourcesLinked() { return 1; }
}
