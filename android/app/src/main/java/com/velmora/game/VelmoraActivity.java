package com.velmora.game;

import org.libsdl.app.SDLActivity;

/** SDL's activity with the client's library: SDL2 first, then libmain.so, whose SDL_main runs the game. */
public class VelmoraActivity extends SDLActivity {
    @Override
    protected String[] getLibraries() {
        return new String[] {"c++_shared", "SDL2", "main"};
    }
}
