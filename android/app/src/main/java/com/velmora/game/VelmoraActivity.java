package com.velmora.game;

import android.os.Build;
import android.os.Bundle;
import android.view.DisplayCutout;
import android.view.View;
import android.view.WindowInsets;
import android.view.WindowManager;

import org.libsdl.app.SDLActivity;

/**
 * SDL's activity with the client's library: SDL2 first, then libmain.so, whose SDL_main runs the
 * game. It also tells the game where a notch or a rounded corner cuts the screen, since SDL2
 * reports only the system bars: the window is laid out under the cutout, and every change of the
 * window's insets reports the cutout's safe insets (in window pixels) to the native side.
 */
public class VelmoraActivity extends SDLActivity {
    private static native void nativeSetCutoutInsets(float left, float top, float right, float bottom);

    @Override
    protected String[] getLibraries() {
        return new String[] {"c++_shared", "SDL2", "main"};
    }

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        super.onCreate(savedInstanceState);
        if (Build.VERSION.SDK_INT < Build.VERSION_CODES.P) return;
        WindowManager.LayoutParams attrs = getWindow().getAttributes();
        attrs.layoutInDisplayCutoutMode = WindowManager.LayoutParams.LAYOUT_IN_DISPLAY_CUTOUT_MODE_SHORT_EDGES;
        getWindow().setAttributes(attrs);
        View decor = getWindow().getDecorView();
        decor.setOnApplyWindowInsetsListener((View v, WindowInsets insets) -> {
            DisplayCutout cutout = insets.getDisplayCutout();
            try {
                if (cutout == null) {
                    nativeSetCutoutInsets(0, 0, 0, 0);
                } else {
                    nativeSetCutoutInsets(cutout.getSafeInsetLeft(), cutout.getSafeInsetTop(),
                            cutout.getSafeInsetRight(), cutout.getSafeInsetBottom());
                }
            } catch (UnsatisfiedLinkError e) {
                // The native library failed to load; SDL shows its own error for that.
            }
            return v.onApplyWindowInsets(insets);
        });
    }
}
